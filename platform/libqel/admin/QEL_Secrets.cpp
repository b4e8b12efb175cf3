/*
 * Moves secrets between records and their serialized trees, and seals, opens, counts or masks them
 * there. QEL_WriteSecrets leaves the named fields empty and puts the values in a sealed child,
 * either enciphered at once or left in clear for a later QEL_SealSecrets over the whole tree.
 * QEL_ReadSecrets goes the other way, preferring a value in clear and otherwise checking what the
 * sealed one was bound to. The tree walks share one rule: a child named QEL_SEALED_CHILD is
 * handled as a unit, and any other child object is descended into.
 */
#include "libqel/admin/QEL_Secrets.h"

#include "libkor/base/ZOT_ConfigCipher.h"
#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_WipeSecret.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/admin/QEL_SealMemo.h"
#include "libqel/base/QEL_Text.h"

#include <cctype>
#include <memory>
#include <string>

namespace {

// Innermost scope of this thread; scopes link outward through m_outer.
thread_local QEL_UnboundSeals* t_unboundSeals = nullptr;

// The field of a sealed child that holds what the secret name was typed for.
std::string BindingField(const char* name) {
    return std::string("For:") + name;
}

} // namespace

QEL_UnboundSeals::QEL_UnboundSeals() : m_outer(t_unboundSeals) {
    t_unboundSeals = this;
}

// Puts the enclosing scope back, so scopes must end on the thread that began them and in reverse
// order, as local variables do.
QEL_UnboundSeals::~QEL_UnboundSeals() {
    t_unboundSeals = m_outer;
}

QEL_UnboundSeals* QEL_UnboundSeals::Current() {
    return t_unboundSeals;
}

int QEL_WriteSecrets(ZOT_ConfigObj* obj, const QEL_SecretText* fields, uint32_t count, uint32_t form,
                     const char* keyText) {
    if (!obj || (count && !fields)) return 0;
    if (form != QEL_SECRETS_OMIT && form != QEL_SECRETS_PLAIN && form != QEL_SECRETS_SEALED &&
        form != QEL_SECRETS_TO_SEAL)
        return 0;
    // Refused before the first field is added, so a missing key leaves obj untouched.
    if ((form == QEL_SECRETS_SEALED || form == QEL_SECRETS_TO_SEAL) && (!keyText || !*keyText)) {
        ZOT_REPORT(5, "QEL_WriteSecrets: no key to seal secrets of - %s", obj->GetName());
        return 0;
    }
    // The sealed forms write the names with empty values too. QEL_ReadSecrets takes an empty value
    // as not given and turns to the sealed child.
    for (uint32_t i = 0; i < count; ++i)
        if (!obj->AddField(fields[i].name, form == QEL_SECRETS_PLAIN ? fields[i].value : "")) return 0;
    if (form != QEL_SECRETS_SEALED && form != QEL_SECRETS_TO_SEAL) return 1;
    auto sealed = std::make_unique<ZOT_ConfigObj>(QEL_SEALED_CHILD);
    // A secret "Password" bound to "db1:5432" gives two fields, "Password" and "For:Password".
    // Both are enciphered together, so the binding cannot be edited apart from the secret.
    for (uint32_t i = 0; i < count; ++i)
        if (!sealed->AddField(fields[i].name, fields[i].value) ||
            (fields[i].boundTo && !sealed->AddField(BindingField(fields[i].name).c_str(), fields[i].boundTo)))
            return 0;
    sealed->SetSecret();
    if (form == QEL_SECRETS_SEALED && !sealed->Encrypt(keyText, 0, 0)) {
        ZOT_REPORT(5, "QEL_WriteSecrets: cannot seal secrets of - %s", obj->GetName());
        return 0;
    }
    // Once added, the child belongs to obj, hence the release. On the returns before it the
    // unique_ptr still frees the child.
    if (!obj->AddField(sealed.get())) return 0;
    sealed.release();
    return 1;
}

namespace {

// Whether a sealed child holds its enciphered field only, as Encrypt leaves it.
bool IsEnciphered(const ZOT_ConfigObj* sealed) {
    const ZOT_Field* only = sealed->GetHead();
    return only && !only->GetNext() && !only->IsConfigObj() && only->IsNamed(ZOT_CONFIG_CIPHER_FIELD);
}

} // namespace

namespace {

// Stops at the first child that cannot be sealed, leaving earlier ones enciphered. A child already
// enciphered is skipped, so it is not sealed twice. The memo gets the parent as the record, since
// the parent's own values are what the digest covers.
int SealIn(ZOT_ConfigObj* tree, const char* keyText, QEL_SealMemo* memo) {
    for (ZOT_Field* field = tree->GetHead(); field; field = field->GetNext()) {
        if (!field->IsConfigObj()) continue;
        auto* child = static_cast<ZOT_ConfigObj*>(field);
        if (!child->IsNamed(QEL_SEALED_CHILD)) {
            if (!SealIn(child, keyText, memo)) return 0;
        } else if (!IsEnciphered(child) &&
                   !(memo ? memo->Seal(*tree, child, keyText) : child->Encrypt(keyText, 0, 0))) {
            ZOT_REPORT(5, "QEL_SealSecrets: cannot seal secrets of - %s", tree->GetName());
            return 0;
        }
    }
    return 1;
}

} // namespace

int QEL_SealSecrets(ZOT_ConfigObj* tree, const char* keyText, QEL_SealMemo* memo) {
    if (!tree) return 0;
    // A memo that cannot begin is set aside and the tree is sealed without it.
    if (memo && !memo->Begin(keyText)) memo = nullptr;
    const int sealed = SealIn(tree, keyText, memo);
    // After a failure the memo keeps the forms of its last complete sealing.
    if (memo) memo->End(sealed != 0);
    return sealed;
}

namespace {

// Whether two records hold the same values of their own (their child objects aside).
bool SameOwnValues(const ZOT_ConfigObj& a, const ZOT_ConfigObj& b) {
    const ZOT_Field* x = a.GetHead();
    const ZOT_Field* y = b.GetHead();
    for (;; x = x->GetNext(), y = y->GetNext()) {
        while (x && x->IsConfigObj())
            x = x->GetNext();
        while (y && y->IsConfigObj())
            y = y->GetNext();
        // True only when both lists end together; one with a field left over differs.
        if (!x || !y) return x == y;
        if (x->GetNameView() != y->GetNameView() || x->HasValue() != y->HasValue() ||
            x->GetValueView() != y->GetValueView())
            return false;
    }
}

// Walks both trees side by side, with clear and sealed as the same record in each. Learn is asked
// only when the child is in clear on one side and enciphered on the other.
uint32_t LearnIn(const ZOT_ConfigObj& clear, const ZOT_ConfigObj& sealed, const char* keyText,
                 QEL_SealMemo* memo) {
    uint32_t learned = 0;
    int same = -1; // the records' own values, compared once needed
    const ZOT_Field* a = clear.GetHead();
    const ZOT_Field* b = sealed.GetHead();
    // In step while the two trees have the same shape; where they part, nothing more is taken there.
    for (; a && b && a->IsConfigObj() == b->IsConfigObj() && a->GetNameView() == b->GetNameView();
         a = a->GetNext(), b = b->GetNext()) {
        if (!a->IsConfigObj()) continue;
        const auto& inClear = *static_cast<const ZOT_ConfigObj*>(a);
        const auto& asSealed = *static_cast<const ZOT_ConfigObj*>(b);
        if (!a->IsNamed(QEL_SEALED_CHILD)) {
            learned += LearnIn(inClear, asSealed, keyText, memo);
            continue;
        }
        // Compared at most once per record, and not at all for a record without a sealed child.
        if (same < 0) same = SameOwnValues(clear, sealed) ? 1 : 0;
        if (same && !IsEnciphered(&inClear) && IsEnciphered(&asSealed) &&
            memo->Learn(clear, inClear, asSealed, keyText))
            ++learned;
    }
    return learned;
}

} // namespace

uint32_t QEL_LearnSealedSecrets(const ZOT_ConfigObj* clearTree, const ZOT_ConfigObj* sealedTree,
                                const char* keyText, QEL_SealMemo* memo) {
    if (!clearTree || !sealedTree || !memo || !memo->Begin(keyText)) return 0;
    const uint32_t learned = LearnIn(*clearTree, *sealedTree, keyText, memo);
    // Makes the forms just taken the ones the next sealing looks in, in place of those the memo
    // held before.
    memo->End(true);
    return learned;
}

int QEL_ReadSecrets(const ZOT_ConfigObj* obj, QEL_SecretField* fields, uint32_t count, const char* keyText) {
    if (!obj || (count && !fields)) return 0;
    std::unique_ptr<ZOT_ConfigObj> opened;
    ZOT_ConfigObj* sealed = nullptr;
    if (obj->GetField(QEL_SEALED_CHILD, &sealed) && sealed) {
        if (keyText && *keyText) {
            // Opened on a clone, so the caller's tree never holds the secrets in clear.
            opened.reset(sealed->Clone());
            if (opened && !opened->Decrypt(keyText, 0, 0)) opened.reset();
        }
        if (!opened) ZOT_REPORT(4, "QEL_ReadSecrets: cannot open sealed secrets of - %s", obj->GetName());
    }
    std::string text;
    for (uint32_t i = 0; i < count; ++i) {
        fields[i].arrived = false;
        fields[i].refused = false;
        if (obj->GetField(fields[i].name, &text) && !text.empty()) {
            QEL_SetText(fields[i].value, fields[i].capacity, text.c_str());
            fields[i].arrived = true;
            // A value in clear is not compared with boundTo; the endpoint check concerns sealed
            // values only.
            continue;
        }
        if (!opened || !opened->GetField(fields[i].name, &text)) continue;
        if (fields[i].boundTo && !text.empty()) {
            // Taken only for the endpoint it was typed for: a record edited to name another (by hand, in a
            // backup) finds it empty.
            std::string typedFor;
            const bool bound = opened->GetField(BindingField(fields[i].name).c_str(), &typedFor);
            QEL_UnboundSeals* unbound = QEL_UnboundSeals::Current();
            // A bound secret must match its endpoint exactly, even inside a scope. An unbound one
            // is taken only inside a scope, where it is also counted. So "db1:5432" read for
            // "db2:5432" is refused, and the stored value stays.
            if (bound ? typedFor != fields[i].boundTo : !unbound) {
                fields[i].refused = true;
                ZOT_WipeSecret(text.data(), text.size());
                continue;
            }
            if (!bound) unbound->CountTaken();
        }
        QEL_SetText(fields[i].value, fields[i].capacity, text.c_str());
        ZOT_WipeSecret(text.data(), text.size());
        fields[i].arrived = true;
    }
    return 1;
}

uint32_t QEL_CountUnopenedSecrets(const ZOT_ConfigObj* tree, const char* keyText) {
    if (!tree) return 0;
    uint32_t unopened = 0;
    for (const ZOT_Field* field = tree->GetHead(); field; field = field->GetNext()) {
        if (!field->IsConfigObj()) continue;
        const auto* child = static_cast<const ZOT_ConfigObj*>(field);
        if (!field->IsNamed(QEL_SEALED_CHILD)) {
            unopened += QEL_CountUnopenedSecrets(child, keyText);
            continue;
        }
        if (!ZOT_ConfigCipher::Opens(*child, keyText)) ++unopened;
    }
    return unopened;
}

// Counts in a local, so *unopened is left alone when the file does not load.
int QEL_CountUnopenedSecretsInFile(const char* path, const char* keyText, uint32_t* unopened) {
    uint32_t counted = 0, error = 0;
    if (!ZOT_ConfigFile::VisitObjects(
            path, QEL_SEALED_CHILD,
            [&](const ZOT_ConfigObj& sealed) {
                if (!ZOT_ConfigCipher::Opens(sealed, keyText)) ++counted;
                return true;
            },
            &error))
        return 0;
    if (unopened) *unopened = counted;
    return 1;
}

namespace {

// Matches anywhere in the name, so "FtpPassword" and "DB_PWD" both count. A null name gives an
// empty text and no match.
bool NamesSecret(const char* name) {
    std::string lower;
    // The cast matters: tolower is undefined for a negative char other than EOF.
    for (const char* p = name; p && *p; ++p)
        lower += static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    return lower.find("password") != std::string::npos || lower.find("pwd") != std::string::npos;
}

} // namespace

uint32_t QEL_RedactSecrets(ZOT_ConfigObj* tree) {
    if (!tree) return 0;
    uint32_t masked = 0;
    ZOT_Field* field = tree->GetHead();
    while (field) {
        // Taken first, because the field may be deleted below.
        ZOT_Field* next = field->GetNext();
        if (field->IsConfigObj()) {
            if (field->IsNamed(QEL_SEALED_CHILD))
                tree->GetFieldList()->DeleteListItem(field);
            else
                masked += QEL_RedactSecrets(static_cast<ZOT_ConfigObj*>(field));
        } else if (NamesSecret(field->GetName()) && field->GetValue() && *field->GetValue()) {
            // Empty values are left as they are, so the output still shows that no secret was set.
            // Dropped sealed children are not in the count.
            field->SetValue("***");
            ++masked;
        }
        field = next;
    }
    return masked;
}
