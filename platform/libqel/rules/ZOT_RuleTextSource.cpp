/*
 * Passes a file's bytes through, or turns UTF-16 text into UTF-8 when the first read finds a
 * byte-order mark. That first read goes straight into the caller's buffer; after a mark its
 * remainder moves to a per-thread raw buffer, and from then on reads go through Decode. Decode
 * refills the raw buffer from the reader, and bytes that did not fit the caller's room wait there
 * for the next call.
 */
#include "libqel/rules/ZOT_RuleTextSource.h"

#include "libqel/rules/ZOT_RuleError.h"
#include "libqel/rules/ZOT_RuleFileReader.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// Raw bytes of UTF-16 waiting to be decoded: a piece read ahead plus what the last decode left.
constexpr size_t kRawSize = ZOT_RuleFileReader::CHUNK_SIZE + 4;

// Needs room for four bytes at out and does not check for surrogates, so the caller replaces them
// first. U+20AC, for example, takes the three-byte branch and gives E2 82 AC.
size_t PutUtf8(uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

constexpr uint32_t kReplacement = 0xFFFD;

} // namespace

// Allocated on a thread's first call and shared by its later sources, so two sources must not
// decode in turn on one thread: they would overwrite each other's waiting bytes.
char* ZOT_RuleTextSource::GetRawBuffer() {
    thread_local std::unique_ptr<char[]> buffer(new (std::nothrow) char[kRawSize]);
    return buffer.get();
}

size_t ZOT_RuleTextSource::GetPieceSize() const {
    return m_reader.GetPieceSize();
}

bool ZOT_RuleTextSource::AtEnd() const {
    if (!m_decode) return m_reader.AtEnd();
    return (m_rawEnd || m_reader.AtEnd()) && m_rawStart == m_rawStop;
}

ssize_t ZOT_RuleTextSource::Read(char* dest, size_t count, uint32_t* error) {
    if (!m_first) return m_decode ? Decode(dest, count, error) : m_reader.Read(dest, count, error);
    m_first = false;
    const ssize_t got = m_reader.Read(dest, count, error);
    // An error, an empty file or a single byte cannot hold a mark and goes back unchanged.
    if (got < 2) return got;
    const auto* head = reinterpret_cast<const unsigned char*>(dest);
    const bool little = head[0] == 0xFF && head[1] == 0xFE;
    const bool big = head[0] == 0xFE && head[1] == 0xFF;
    if (!little && !big) return got;
    m_raw = GetRawBuffer();
    if (!m_raw) {
        if (error) *error = ZOT_RULE_ERR_NO_MEMORY;
        return -1;
    }
    // A piece is never larger than the raw buffer: what the first read brought waits there.
    m_decode = true;
    m_bigEndian = big;
    m_rawStart = 0;
    m_rawStop = static_cast<size_t>(got) - 2;
    memcpy(m_raw, dest + 2, m_rawStop);
    return Decode(dest, count, error);
}

ssize_t ZOT_RuleTextSource::Decode(char* dest, size_t count, uint32_t* error) {
    size_t out = 0;
    const auto* raw = reinterpret_cast<const unsigned char*>(m_raw);
    // The widest character needs four bytes, hence the stop before dest is full. With count below
    // 4 the loop would not run, and the 0 returned would read as the end.
    while (out + 4 <= count) {
        // A surrogate pair takes four bytes: read more when fewer wait.
        if (m_rawStop - m_rawStart < 4 && !m_rawEnd) {
            const size_t left = m_rawStop - m_rawStart;
            memmove(m_raw, m_raw + m_rawStart, left);
            m_rawStart = 0;
            m_rawStop = left;
            // Two raw bytes give at most three of text: ask no more than the room left takes.
            size_t want = (count - out) / 3 * 2 + 4;
            if (want > kRawSize - left) want = kRawSize - left;
            const ssize_t got = m_reader.Read(m_raw + left, want, error);
            if (got < 0) return -1;
            if (got == 0) m_rawEnd = true;
            m_rawStop += static_cast<size_t>(got);
            // A short read may still leave fewer than four bytes, so the test is made again; a
            // shorter rest is decoded only once the end is known.
            if (got > 0) continue;
        }
        const size_t left = m_rawStop - m_rawStart;
        if (left == 0) break;
        if (left == 1) { // an odd last byte
            out += PutUtf8(kReplacement, dest + out);
            m_rawStart = m_rawStop;
            break;
        }
        const unsigned char* p = raw + m_rawStart;
        const uint32_t unit = m_bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
        uint32_t cp = unit;
        size_t used = 2;
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. When the second unit is no low
        // surrogate, only two bytes are used and that unit is decoded next on its own.
        if (unit >= 0xD800 && unit <= 0xDBFF && left >= 4) {
            const uint32_t low = m_bigEndian ? (p[2] << 8 | p[3]) : (p[3] << 8 | p[2]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                used = 4;
            } else {
                cp = kReplacement;
            }
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            cp = kReplacement;
        }
        out += PutUtf8(cp, dest + out);
        m_rawStart += used;
    }
    return static_cast<ssize_t>(out);
}
