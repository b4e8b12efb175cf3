// ZOT_Field: one named text value of a configuration tree, with its single-field text record.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>
#include <string>
#include <string_view>

class ZOT_ConfigObj;
class ZOT_FieldList;

// Longest name and value that ReadRecord accepts, and so the longest that WriteRecord writes.
inline constexpr uint32_t ZOT_FIELD_RECORD_MAX_NAME = 10240;
inline constexpr uint32_t ZOT_FIELD_RECORD_MAX_VALUE = 20480;

// Type code of a text field; the only type the text record accepts.
inline constexpr int32_t ZOT_FIELD_TYPE_TEXT = 1;

// A field has a name (or none, when created with a null name: it is then invalid, never matched by a
// lookup, and written with an empty name) and optionally a value. Values are byte strings of any
// content (the tree codec keeps every byte); the text record below can carry only values without
// 0x01 and NUL.
//
// Ownership: a field belongs to the ZOT_FieldList it is linked into (a configuration object's children);
// that list deletes it. A field is in at most one list; an unlinked field belongs to whoever holds it.
// Not thread-safe; an object shared between threads is guarded by its owner.
//
// Text record: type digit ('0' + type), 0x01, name, 0x01, value, 0x01. A field without value writes the
// single byte 0x00 as its value part ("1" 0x01 name 0x01 0x00 0x01): NUL is never part of a value in a
// record, so the marker is unambiguous and the field reads back without value.
class ZOT_Field : public ZOT_Object {
public:
    // A null name leaves the field nameless and invalid (logged at level 2).
    explicit ZOT_Field(const char* name, ZOT_ConfigObj* parent = nullptr);
    ZOT_Field(std::string_view name, ZOT_ConfigObj* parent);
    ~ZOT_Field() override;

    ZOT_Field(const ZOT_Field&) = delete;
    ZOT_Field& operator=(const ZOT_Field&) = delete;

    // Upper bound of the text record's size: name buffer length + value buffer length + 5.
    [[nodiscard]] virtual uint32_t GetDataSize() const;
    // Direct children; a plain field has none.
    [[nodiscard]] virtual uint32_t GetFieldCount() const { return 0; }
    virtual int GetFieldByIndex(uint32_t position, ZOT_Field** field) const;
    virtual int GetFieldByName(const char* name, ZOT_Field** field) const;
    // Nodes in the subtree, this one included.
    [[nodiscard]] virtual uint32_t GetTotalFieldCount() const { return 1; }

    // Name, value and type become copies of the source's (children are not copied).
    virtual int CopyFrom(const ZOT_Field* source);

    // Writes the text record at buffer[*position] and advances *position. Returns 0 and writes nothing
    // when the record would not fit before bufferLength, when the type is not a single digit, or when the
    // name or value could not be read back faithfully (contains 0x01 or NUL, or is longer than
    // ZOT_FIELD_RECORD_MAX_NAME / ZOT_FIELD_RECORD_MAX_VALUE).
    virtual int WriteRecord(char* buffer, uint32_t bufferLength, uint32_t* position) const;
    // Reads one text record from buffer[*position], never past buffer[bufferLength - 1]; skips the run of
    // 0x01 bytes after the terminator, advances *position and sets the parent (it does not link the field).
    // Returns 0 and leaves the field unchanged for a type digit other than '1', a missing separator, a NUL,
    // a name longer than 10240 or a value longer than 20480 bytes, or a record cut short by the end.
    virtual int ReadRecord(const char* buffer, uint32_t bufferLength, uint32_t* position,
                           ZOT_ConfigObj* parent);

    // 1 when kind (field or object), type, name, value and both buffer lengths match; each difference is
    // logged at level 2. A configuration object also compares its children, in order.
    virtual int IsEqual(const ZOT_Field* other) const;
    // A new unlinked field equal to this one, or null; the caller owns it. An object clones its subtree.
    [[nodiscard]] virtual ZOT_Field* Clone() const;
    // Appends the path: "root/child/name" ('/' between the names of the ancestors and this field).
    virtual void BuildPath(std::string& path) const;

    // True for ZOT_ConfigObj.
    [[nodiscard]] virtual bool IsConfigObj() const { return false; }

    // Replaces the value by a copy of length bytes; null data leaves the field without value. Returns 1.
    int SetValue(const char* data, uint32_t length);
    // Text form: copies up to the NUL; null leaves the field without value.
    int SetValue(const char* text);
    // The value becomes the "%d" text of the number.
    int SetIntValue(int32_t value);
    // Renames the field; a null name is refused (returns 0).
    int SetName(const char* name);
    int SetName(std::string_view name);

    // Never null: a nameless field answers "".
    [[nodiscard]] const char* GetName() const { return m_name.c_str(); }
    [[nodiscard]] uint32_t GetNameLength() const { return static_cast<uint32_t>(m_name.size()); }
    [[nodiscard]] bool HasName() const { return m_hasName; }
    // Null while the field has no value; otherwise NUL-terminated (the value may hold further NULs).
    [[nodiscard]] const char* GetValue() const { return m_hasValue ? m_value.c_str() : nullptr; }
    [[nodiscard]] uint32_t GetValueLength() const { return static_cast<uint32_t>(m_value.size()); }
    [[nodiscard]] bool HasValue() const { return m_hasValue; }
    [[nodiscard]] std::string_view GetNameView() const { return m_name; }
    [[nodiscard]] std::string_view GetValueView() const { return m_value; }
    // Name length + 2, 0 for a nameless field; value length + 2, 0 without value.
    [[nodiscard]] uint32_t GetNameBufferLength() const { return m_hasName ? GetNameLength() + 2 : 0; }
    [[nodiscard]] uint32_t GetValueBufferLength() const { return m_hasValue ? GetValueLength() + 2 : 0; }
    [[nodiscard]] int32_t GetType() const { return m_type; }

    [[nodiscard]] ZOT_ConfigObj* GetParent() const { return m_parent; }
    void SetParent(ZOT_ConfigObj* parent) { m_parent = parent; }
    // Neighbours in the list the field is linked into; null at the ends and for an unlinked field.
    [[nodiscard]] ZOT_Field* GetNext() const { return m_next; }
    [[nodiscard]] ZOT_Field* GetPrev() const { return m_prev; }
    // The list holding the field, or null.
    [[nodiscard]] const ZOT_FieldList* GetList() const { return m_list; }

    // Marks the value as secret: it is wiped (ZOT_WipeSecret) before it is replaced and when the field
    // goes, and copies made with CopyFrom or Clone are secret too. An object marks its whole subtree
    // (children added later are not marked).
    virtual void SetSecret() { m_secret = true; }
    [[nodiscard]] bool IsSecret() const { return m_secret; }

    // Exact, case-sensitive name match; a nameless field matches nothing.
    [[nodiscard]] bool IsNamed(const char* name) const;
    [[nodiscard]] bool IsNamed(std::string_view name) const { return m_hasName && m_name == name; }

protected:
    ZOT_ConfigObj* m_parent = nullptr;
    int32_t m_type = ZOT_FIELD_TYPE_TEXT;

private:
    friend class ZOT_FieldList;

    ZOT_Field* m_next = nullptr;
    ZOT_Field* m_prev = nullptr;
    ZOT_FieldList* m_list = nullptr;
    std::string m_name;
    std::string m_value;
    bool m_hasName = false;
    bool m_hasValue = false;
    bool m_secret = false;

    void WipeValue();
};
