/*
 * Implements a tree node whose children sit in an embedded list, with numbers turned into decimal
 * text on the way in and parsed again on the way out. Existing fields are linked through
 * LinkChild, while new text fields go through the AddField overload that creates them. Replacing
 * the content, in SetContent and Load, builds the new children in a separate object first and only
 * then calls Clear and TakeContent, so a failure leaves the present children in place. Copying,
 * counting, sizing and marking as secret go down the tree by virtual calls on each child.
 */
#include "libkor/base/ZOT_ConfigObj.h"

#include "libkor/base/ZOT_ConfigCipher.h"
#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/base/ZOT_Number.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Text.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

ZOT_ConfigObj::ZOT_ConfigObj(const char* name, ZOT_ConfigObj* parent) : ZOT_Field(name, parent) {}

ZOT_ConfigObj::ZOT_ConfigObj(std::string_view name, ZOT_ConfigObj* parent) : ZOT_Field(name, parent) {}

ZOT_ConfigObj::~ZOT_ConfigObj() = default; // the embedded list deletes the children

uint32_t ZOT_ConfigObj::GetDataSize() const {
    uint64_t size = uint64_t(GetNameBufferLength()) + 11;
    // The 64-bit sum lets a child that already reports 0xFFFFFFFF be added without wrapping: 16 +
    // 0xFFFFFFFF is past the limit, the walk stops, and this object reports 0xFFFFFFFF in turn.
    for (const ZOT_Field* field = GetHead(); field && size <= 0xFFFFFFFFu; field = field->GetNext())
        size += field->GetDataSize();
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

int ZOT_ConfigObj::GetFieldByIndex(uint32_t position, ZOT_Field** field) const {
    return m_children.GetItemByPos(position, field);
}

int ZOT_ConfigObj::GetFieldByName(const char* name, ZOT_Field** field) const {
    return m_children.GetItem(name, field);
}

uint32_t ZOT_ConfigObj::GetTotalFieldCount() const {
    // The object counts itself, so an empty one gives 1. ZOT_ConfigWriter::AddTree depends on this
    // when it takes 1 off.
    uint32_t count = 1;
    for (const ZOT_Field* field = GetHead(); field; field = field->GetNext())
        count += field->GetTotalFieldCount();
    return count;
}

int ZOT_ConfigObj::IsEqual(const ZOT_Field* other) const {
    // The base comparison has to come first: the cast further down depends on it having turned
    // down null and fields of another kind.
    if (!ZOT_Field::IsEqual(other)) return 0;
    if (GetFieldCount() != other->GetFieldCount()) {
        ZOT_REPORT(2, "ZOT_ConfigObj::IsEqual: Different field count - %s", GetName());
        return 0;
    }
    const ZOT_Field* mine = GetHead();
    const ZOT_Field* theirs = static_cast<const ZOT_ConfigObj*>(other)->GetHead();
    // Children are paired by position, so order matters as well as content. The counts were found
    // equal, so both lists run out together.
    for (; mine && theirs; mine = mine->GetNext(), theirs = theirs->GetNext())
        if (!mine->IsEqual(theirs)) return 0;
    return 1;
}

ZOT_ConfigObj* ZOT_ConfigObj::Clone() const {
    auto copy = std::make_unique<ZOT_ConfigObj>("Field");
    // SetContent calls Clone on each child, which brings the copy down through nested objects. If
    // either step fails, the unique_ptr deletes the half-made copy.
    if (!copy->CopyFrom(this) || !copy->SetContent(this)) return nullptr;
    return copy.release();
}

int ZOT_ConfigObj::GetField(const char* name, ZOT_ConfigObj** child) const {
    ZOT_Field* field = m_children.GetListItem(name);
    // Only the first child with the name is looked at. A plain field in front therefore hides a
    // later object of the same name, and the result is 0.
    if (!field || !field->IsConfigObj()) {
        if (child) *child = nullptr;
        return 0;
    }
    if (child) *child = static_cast<ZOT_ConfigObj*>(field);
    return 1;
}

int ZOT_ConfigObj::GetFieldById(uint32_t id, ZOT_Field** field) const {
    // Room for the longest id, 4294967295: ten digits and the NUL.
    char name[16];
    snprintf(name, sizeof(name), "%" PRIu32, id);
    return GetFieldByName(name, field);
}

int ZOT_ConfigObj::IsFieldExists(const char* name) const {
    return GetFieldByName(name, nullptr);
}

int ZOT_ConfigObj::DeleteFieldByIndex(uint32_t position) {
    return m_children.DeleteItemByPos(position);
}

// ---- Typed values -----------------------------------------------------------------------------------

int ZOT_ConfigObj::GetField(const char* name, uint32_t* value) const {
    const ZOT_Field* field = m_children.GetListItem(name);
    return field && field->HasValue() ? ZOT_ParseUInt32(field->GetValue(), field->GetValueLength(), value)
                                      : 0;
}

int ZOT_ConfigObj::GetField(const char* name, int32_t* value) const {
    uint32_t bits = 0;
    // Reads through the unsigned overload and keeps the bits: "-1" arrives as 0xFFFFFFFF and
    // becomes -1 again. The local variable keeps *value untouched when the parse fails.
    if (!value || !GetField(name, &bits)) return 0;
    *value = static_cast<int32_t>(bits);
    return 1;
}

int ZOT_ConfigObj::GetField(const char* name, uint64_t* value) const {
    const ZOT_Field* field = m_children.GetListItem(name);
    return field && field->HasValue() ? ZOT_ParseUInt64(field->GetValue(), field->GetValueLength(), value)
                                      : 0;
}

int ZOT_ConfigObj::GetField(const char* name, char* buffer, uint32_t capacity) const {
    const ZOT_Field* field = m_children.GetListItem(name);
    if (!field || !buffer || capacity == 0) return 0;
    // A value longer than the buffer is cut, never in the middle of a character.
    const std::string_view value = field->GetValueView();
    // One byte is kept back for the NUL. With capacity 4 at most 3 bytes are copied, and only 2 if
    // the third would begin a two-byte character; with capacity 1 the result is "".
    const size_t length = ZOT_Utf8Cut(value.data(), value.size(), capacity - 1);
    memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
    return 1;
}

int ZOT_ConfigObj::GetField(const char* name, std::string* value) const {
    const ZOT_Field* field = m_children.GetListItem(name);
    // HasValue is not asked here, unlike in the numeric readers, so a child without a value still
    // counts as found.
    if (!field || !value) return 0;
    value->assign(field->GetValueView());
    return 1;
}

// ---- Linking ----------------------------------------------------------------------------------------

int ZOT_ConfigObj::CanLink(const ZOT_Field* field) const {
    // A field can be in one list at a time; one that is linked elsewhere has to be taken out with
    // RemoveField first.
    if (field->GetList()) {
        ZOT_REPORT(5, "ZOT_ConfigObj::AddField: Field already linked - %s", field->GetName());
        return 0;
    }
    // Climbs from this object to the root. Linking this object or an ancestor below itself would
    // close a loop, and recursive walks such as GetTotalFieldCount would never end.
    for (const ZOT_Field* node = this; node; node = node->GetParent()) {
        if (node == field) {
            ZOT_REPORT(5, "ZOT_ConfigObj::AddField: An object cannot contain itself - %s", field->GetName());
            return 0;
        }
    }
    return 1;
}

// Common tail of the linking overloads: refuses a duplicate (when checking), a field that is already
// linked, and an object that would contain itself.
int ZOT_ConfigObj::LinkChild(ZOT_Field* field, int atTail, const char* duplicateMessage, int check,
                             int setParent) {
    if (!field) return 0;
    // A field without a name is not tested for duplicates, even when check is set.
    if (check && field->HasName() && m_children.GetListItem(field->GetName())) {
        ZOT_REPORT(2, "%s%s", duplicateMessage, field->GetName());
        return 0;
    }
    if (!CanLink(field)) return 0;
    if (!(atTail ? m_children.AddItemToTail(field) : m_children.AddItemToHead(field))) return 0;
    // The parent changes only after the list has taken the field, so a refused field goes back to
    // its caller with its old parent.
    if (setParent) field->SetParent(this);
    return 1;
}

int ZOT_ConfigObj::AddField(const char* name, ZOT_Field* field, int check) {
    if (!name || !field) return 0;
    if (check && m_children.GetListItem(name)) {
        ZOT_REPORT(2, "ZOT_ConfigObj::AddField(12): Duplicate field name - %s", name);
        return 0;
    }
    // Tested before the renaming, so that a refused field keeps its own name. LinkChild then gets
    // check 0, since the new name has already been looked up.
    if (!CanLink(field)) return 0;
    field->SetName(name);
    return LinkChild(field, 1, "", 0, 1);
}

int ZOT_ConfigObj::AddField(ZOT_Field* field) {
    return LinkChild(field, 1, "", 0, 1);
}

int ZOT_ConfigObj::AddField(ZOT_Field* field, int check) {
    return LinkChild(field, 1, "ZOT_ConfigObj::AddField(13): Duplicate field name - ", check, 1);
}

int ZOT_ConfigObj::AddField(ZOT_Field* field, int check, int setParent) {
    return LinkChild(field, 1, "ZOT_ConfigObj::AddField(14): Duplicate field name - ", check, setParent);
}

int ZOT_ConfigObj::AddField(const char* name, ZOT_Field** newField, int atTail, int check) {
    // Cleared before anything can fail, so the caller sees null after each refusal.
    if (newField) *newField = nullptr;
    if (check) {
        if (!name || !*name) {
            ZOT_REPORT(2, "ZOT_ConfigObj::AddField: Invalid field name.");
            return 0;
        }
        if (m_children.GetListItem(name)) {
            ZOT_REPORT(2, "ZOT_ConfigObj::AddField(15): Duplicate field name - %s", name);
            return 0;
        }
    }
    // The field is new and in no list, so CanLink is not needed. The constructor already sets the
    // parent.
    auto* field = new (std::nothrow) ZOT_Field(name, this);
    if (!field) {
        ZOT_REPORT(2, "ZOT_ConfigObj::AddField : Cannot create field object");
        return 0;
    }
    if (!(atTail ? m_children.AddItemToTail(field) : m_children.AddItemToHead(field))) {
        // The list did not take the field, so it is still owned here and has to be deleted.
        delete field;
        return 0;
    }
    if (newField) *newField = field;
    return 1;
}

int ZOT_ConfigObj::AddField(const char* name, const char* data, uint32_t length, int check) {
    ZOT_Field* field = nullptr;
    if (!AddField(name, &field, 1, check)) return 0;
    field->SetValue(data, length);
    return 1;
}

int ZOT_ConfigObj::AddField(const char* name, const char* text, int check) {
    ZOT_Field* field = nullptr;
    if (!AddField(name, &field, 1, check)) return 0;
    field->SetValue(text);
    return 1;
}

int ZOT_ConfigObj::AddField(const char* name, const std::string& text, int check) {
    return AddField(name, text.data(), static_cast<uint32_t>(text.size()), check);
}

int ZOT_ConfigObj::AddField(const char* name, int32_t value, int check) {
    // The longest text, -2147483648, takes 11 characters and the NUL.
    char text[16];
    const int length = snprintf(text, sizeof(text), "%" PRId32, value);
    return AddField(name, text, static_cast<uint32_t>(length), check);
}

int ZOT_ConfigObj::AddField(const char* name, uint32_t value, int check) {
    char text[16];
    const int length = snprintf(text, sizeof(text), "%" PRIu32, value);
    return AddField(name, text, static_cast<uint32_t>(length), check);
}

int ZOT_ConfigObj::AddField(const char* name, uint64_t value, int check) {
    // The longest text, 18446744073709551615, takes 20 digits and the NUL, more than the 16 bytes
    // used for 32-bit numbers.
    char text[24];
    const int length = snprintf(text, sizeof(text), "%" PRIu64, value);
    return AddField(name, text, static_cast<uint32_t>(length), check);
}

ZOT_ConfigObj* ZOT_ConfigObj::AddConfigObj(const char* name, int check) {
    if (check) {
        if (!name || !*name) {
            ZOT_REPORT(2, "ZOT_ConfigObj::AddConfigObj: Invalid field name.");
            return nullptr;
        }
        if (m_children.GetListItem(name)) {
            ZOT_REPORT(2, "ZOT_ConfigObj::AddConfigObj: Duplicate field name - %s", name);
            return nullptr;
        }
    }
    auto* child = new (std::nothrow) ZOT_ConfigObj(name, this);
    if (!child) {
        ZOT_REPORT(5, "ZOT_ConfigObj::AddConfigObj: Cannot create object");
        return nullptr;
    }
    m_children.AddItemToTail(child);
    return child;
}

ZOT_Field* ZOT_ConfigObj::RemoveField(const char* name) {
    ZOT_Field* field = nullptr;
    if (!m_children.RemoveItem(name, &field)) return nullptr;
    // The caller may keep the field longer than this object lives, so it must not go on pointing
    // here.
    field->SetParent(nullptr);
    return field;
}

int ZOT_ConfigObj::DeleteField(const char* name) {
    return m_children.DeleteItem(name);
}

void ZOT_ConfigObj::SetSecret() {
    ZOT_Field::SetSecret();
    // Reaches the children present now, and through the virtual call those of nested objects. A
    // child added later is not marked by this call.
    for (ZOT_Field* field = GetHead(); field; field = field->GetNext())
        field->SetSecret();
}

int ZOT_ConfigObj::Clear() {
    return m_children.Clear();
}

int ZOT_ConfigObj::SetContent(const ZOT_ConfigObj* source) {
    if (!source) return 0;
    // Copy into a scratch object first: source may be this object or lie inside it.
    ZOT_ConfigObj scratch("");
    for (const ZOT_Field* field = source->GetHead(); field; field = field->GetNext()) {
        ZOT_Field* copy = field->Clone();
        // Nothing has been changed yet: scratch deletes the copies made so far, and this object
        // keeps its children.
        if (!copy) return 0;
        copy->SetParent(&scratch);
        scratch.m_children.AddItemToTail(copy);
    }
    // When source lies inside this object, this call deletes it, so source must not be read from
    // here on.
    Clear();
    TakeContent(&scratch);
    return 1;
}

void ZOT_ConfigObj::TakeContent(ZOT_ConfigObj* source) {
    // Children already here are not cleared; callers that want a replacement call Clear first. No
    // CanLink runs either, so source must not be an ancestor of this object.
    if (!source || source == this) return;
    // The parents are changed while the children can still be reached from source; after TakeAll
    // its list is empty.
    for (ZOT_Field* field = source->GetHead(); field; field = field->GetNext())
        field->SetParent(this);
    m_children.TakeAll(source->m_children);
}

// ---- Files and enciphering ---------------------------------------------------------------------------

int ZOT_ConfigObj::Save(const char* path, uint32_t fileType, int level, uint32_t* error) const {
    return ZOT_ConfigFile::Write(*this, path, fileType, level, error);
}

int ZOT_ConfigObj::Load(const char* path, uint32_t* error, uint32_t* fileType) {
    std::unique_ptr<ZOT_ConfigObj> loaded;
    if (!ZOT_ConfigFile::Read(path, &loaded, error, fileType)) return 0;
    // Runs only after the whole file has been read. Just the children are taken over, so the name
    // of the loaded root is dropped with the emptied object.
    Clear();
    TakeContent(loaded.get());
    return 1;
}

int ZOT_ConfigObj::Encrypt(const char* keyText, uint32_t flags, uint32_t reserved) {
    if (flags != 0 || reserved != 0) return 0;
    return ZOT_ConfigCipher::Encrypt(this, keyText);
}

int ZOT_ConfigObj::Decrypt(const char* keyText, uint32_t flags, uint32_t reserved) {
    if (flags != 0 || reserved != 0) return 0;
    return ZOT_ConfigCipher::Decrypt(this, keyText);
}
