/*
 * Keeps the enciphered form of each record from one sealing to the next and hands it back when the
 * record's values, secrets and key are unchanged. Begin sets up a digest key from the key text,
 * Seal or Learn then files forms in m_current under a digest of the clear content, and End decides
 * whether m_current takes the place of m_last. Seal looks only in m_last, so a form becomes
 * reusable once the sealing that filed it has ended with whole set. Digest ties them together: it
 * must give the same bytes for the same record in Learn and Seal, or nothing is ever found.
 */
#include "libqel/admin/QEL_SealMemo.h"

#include "libkor/base/ZOT_ConfigCipher.h"
#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_WipeSecret.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Set apart from the cipher's own use of the key text.
constexpr char kDigestLabel[] = "Trovix sealed record digest v1";

} // namespace

QEL_SealMemo::~QEL_SealMemo() {
    ZOT_WipeSecret(m_digestKey.data(), m_digestKey.size());
}

// The digest key is a MAC of a fixed label under the key text, so comparing it with the one held
// shows a changed key without the memo storing the key text. A null or empty key text leaves made
// false, which empties m_last and returns 0.
int QEL_SealMemo::Begin(const char* keyText) {
    // Drops forms filed by a sealing that never reached End.
    m_current.clear();
    std::array<uint8_t, ZOT_ConfigMac::SIZE> digestKey{};
    bool made = false;
    if (keyText && *keyText) {
        ZOT_ConfigMac fromKeyText(keyText, strlen(keyText));
        made = fromKeyText.Compute(kDigestLabel, sizeof(kDigestLabel) - 1, digestKey.data());
    }
    if (!made || !m_digest || digestKey != m_digestKey) {
        m_last.clear();
        m_digest.reset();
        m_digestKey = digestKey;
        if (made) m_digest = std::make_unique<ZOT_ConfigMac>(m_digestKey.data(), m_digestKey.size());
    }
    ZOT_WipeSecret(digestKey.data(), digestKey.size());
    return m_digest && m_digest->IsReady() ? 1 : 0;
}

bool QEL_SealMemo::Digest(const ZOT_ConfigObj& record, const ZOT_ConfigObj& sealed, std::string* digest) {
    if (!m_digest || !m_digest->IsReady()) return false;
    digest->assign(ZOT_ConfigMac::SIZE, '\0');
    // The record's own values and its secrets: what tells it from the others and what is sealed. Its
    // child objects are left out (a part's options hold every list of the part).
    // Sized first: a buffer that grew would leave the secrets behind in the one it left.
    uint64_t size = ZOT_ConfigCodec::GetEncodedSize(sealed);
    // The 9 bytes per field are two 4-byte lengths and the has-value byte. A field "Id" with value
    // "7" takes 9 + 2 + 1 = 12.
    for (const ZOT_Field* field = record.GetHead(); field; field = field->GetNext())
        if (!field->IsConfigObj()) size += 9 + strlen(field->GetName()) + field->GetValueLength();
    std::vector<uint8_t> clear;
    clear.reserve(size);
    for (const ZOT_Field* field = record.GetHead(); field; field = field->GetNext()) {
        if (field->IsConfigObj()) continue;
        const std::string_view name = field->GetName();
        const std::string_view value = field->GetValueView();
        for (const std::string_view text : {name, value}) {
            const auto length = static_cast<uint32_t>(text.size());
            // Each text follows its length, low byte first, so name "ab" with value "c" cannot
            // give the same bytes as name "a" with value "bc".
            for (int shift = 0; shift < 32; shift += 8)
                clear.push_back(static_cast<uint8_t>(length >> shift));
            clear.insert(clear.end(), text.begin(), text.end());
        }
        clear.push_back(field->HasValue() ? 1 : 0);
    }
    // The child is encoded only if it still fits the reserved size, which keeps the vector from
    // moving its contents to a new buffer.
    const bool digested =
        clear.size() + ZOT_ConfigCodec::GetEncodedSize(sealed) <= size &&
        ZOT_ConfigCodec::Encode(sealed, clear) &&
        m_digest->Compute(clear.data(), clear.size(), reinterpret_cast<uint8_t*>(digest->data()));
    ZOT_WipeSecret(clear.data(), clear.size());
    return digested;
}

int QEL_SealMemo::Learn(const ZOT_ConfigObj& record, const ZOT_ConfigObj& clear, const ZOT_ConfigObj& sealed,
                        const char* keyText) {
    const ZOT_Field* field = sealed.GetHead();
    if (!field || field->GetNext() || field->IsConfigObj() || !field->IsNamed(ZOT_CONFIG_CIPHER_FIELD))
        return 0;
    // Opened on a clone, since Decrypt changes the object it is called on and sealed must stay
    // enciphered.
    std::unique_ptr<ZOT_ConfigObj> opened(sealed.Clone());
    if (!opened) return 0;
    opened->SetSecret();
    std::string digest;
    if (!opened->Decrypt(keyText, 0, 0) || !opened->IsEqual(&clear) || !Digest(record, clear, &digest))
        return 0;
    m_current.emplace(std::move(digest), std::string(field->GetValueView()));
    return 1;
}

int QEL_SealMemo::Seal(const ZOT_ConfigObj& record, ZOT_ConfigObj* sealed, const char* keyText) {
    if (!sealed || !m_digest || !m_digest->IsReady()) return 0;
    std::string digest;
    // Without a digest the record is still sealed, only not remembered.
    if (!Digest(record, *sealed, &digest)) return sealed->Encrypt(keyText, 0, 0);
    const auto found = m_last.find(digest);
    if (found != m_last.end()) {
        // As Encrypt leaves it, the values in clear wiped.
        sealed->SetSecret();
        sealed->Clear();
        if (!sealed->AddField(ZOT_CONFIG_CIPHER_FIELD, found->second.data(),
                              static_cast<uint32_t>(found->second.size()), 0))
            return 0;
        // The form is copied, not moved out of m_last, because a second record with equal content
        // may look it up in the same sealing.
        m_current.emplace(std::move(digest), found->second);
        return 1;
    }
    if (!sealed->Encrypt(keyText, 0, 0)) return 0;
    const ZOT_Field* field = sealed->GetHead();
    if (field && !field->IsConfigObj() && field->IsNamed(ZOT_CONFIG_CIPHER_FIELD))
        m_current.emplace(std::move(digest), std::string(field->GetValueView()));
    return 1;
}

void QEL_SealMemo::End(bool whole) {
    // After the swap m_current holds the previous forms, and the clear below drops them. When
    // whole is false the clear drops the unfinished ones instead.
    if (whole) m_last.swap(m_current);
    m_current.clear();
}
