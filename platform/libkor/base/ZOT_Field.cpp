/*
 * Keeps a name, an optional value and a secret flag for one field, and converts them to and from a
 * flat text record. The setters, CopyFrom and ReadRecord change the same members, and a secret
 * value is wiped before each replacement. WriteRecord and ReadRecord check everything first and
 * change the buffer or the field only afterwards, so a refused call has no partial effect. IsEqual
 * relies on the buffer lengths to tell a missing value from an empty one.
 */
#include "libkor/base/ZOT_Field.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_WipeSecret.h"
#include "libkor/log/ZOT_Report.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kSeparator = 0x01;

// True when the bytes can sit in a text record: no 0x01, no NUL.
bool IsRecordSafe(std::string_view text) {
    for (char c : text)
        if (c == kSeparator || c == '\0') return false;
    return true;
}

// Scans a record part from start: it ends at the first 0x01. Returns 0 for a NUL, for no 0x01 within
// maxLength bytes, or for the end of the buffer.
int ScanPart(const char* buffer, uint32_t start, uint32_t end, uint32_t maxLength, uint32_t* length) {
    // The separator itself may sit at limit: with start 2 and maxLength 10, a part filling bytes 2
    // to 11 ends with 0x01 at 12. Comparing end - start first keeps start + maxLength from
    // overflowing.
    const uint32_t limit = (end - start > maxLength) ? start + maxLength : end; // last byte a part may use
    for (uint32_t pos = start; pos <= limit && pos < end; ++pos) {
        if (buffer[pos] == kSeparator) {
            *length = pos - start;
            return 1;
        }
        if (buffer[pos] == '\0') return 0;
    }
    return 0;
}

} // namespace

ZOT_Field::ZOT_Field(const char* name, ZOT_ConfigObj* parent) : m_parent(parent) {
    if (!name) {
        // The field stays usable as an object, and a later successful SetName makes it valid.
        m_valid = 0;
        ZOT_REPORT(2, "ZOT_Field::ZOT_Field: Invalid field name.");
        return;
    }
    m_name = name;
    m_hasName = true;
}

// An empty view still counts as a name, unlike the null pointer of the other constructor.
ZOT_Field::ZOT_Field(std::string_view name, ZOT_ConfigObj* parent)
    : m_parent(parent), m_name(name), m_hasName(true) {}

ZOT_Field::~ZOT_Field() {
    if (m_secret) WipeValue();
}

// Covers only the current size(), so it must run before the string is cleared or assigned; an
// assignment may also release the old buffer with the secret still in it.
void ZOT_Field::WipeValue() {
    ZOT_WipeSecret(m_value.data(), m_value.size());
}

uint32_t ZOT_Field::GetDataSize() const {
    // Summed in 64 bits and capped instead of wrapping. Name "ab" with value "xyz" gives 4 + 5 + 5
    // = 14, while the record takes 9 bytes; a nameless field without value gives 5, exactly its
    // record size.
    const uint64_t size = uint64_t(GetNameBufferLength()) + GetValueBufferLength() + 5;
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

int ZOT_Field::GetFieldByIndex(uint32_t, ZOT_Field** field) const {
    if (field) *field = nullptr;
    return 0;
}

int ZOT_Field::GetFieldByName(const char*, ZOT_Field** field) const {
    if (field) *field = nullptr;
    return 0;
}

int ZOT_Field::CopyFrom(const ZOT_Field* source) {
    if (!source) return 0;
    if (source == this) return 1;
    m_name = source->m_name;
    m_hasName = source->m_hasName;
    if (m_secret) WipeValue();
    // The flag is only ever raised here: copying a plain source into a secret field leaves it
    // secret.
    m_secret = m_secret || source->m_secret;
    m_value = source->m_value;
    m_hasValue = source->m_hasValue;
    m_type = source->m_type;
    m_valid = m_hasName ? 1 : 0;
    return 1;
}

int ZOT_Field::WriteRecord(char* buffer, uint32_t bufferLength, uint32_t* position) const {
    if (!buffer || !position || m_type < 0 || m_type > 9) return 0;
    if (m_name.size() > ZOT_FIELD_RECORD_MAX_NAME || m_value.size() > ZOT_FIELD_RECORD_MAX_VALUE ||
        !IsRecordSafe(m_name) || !IsRecordSafe(m_value))
        return 0;
    // A field without value writes the value part as one NUL byte.
    const uint64_t valueBytes = m_hasValue ? m_value.size() : 1;
    const uint64_t length = m_name.size() + valueBytes + 4;
    // The first test keeps the subtraction from wrapping when the position is already past the
    // end.
    if (*position > bufferLength || length > bufferLength - *position) return 0;
    char* out = buffer + *position;
    *out++ = static_cast<char>('0' + m_type);
    *out++ = kSeparator;
    memcpy(out, m_name.data(), m_name.size());
    out += m_name.size();
    *out++ = kSeparator;
    if (m_hasValue) {
        memcpy(out, m_value.data(), m_value.size());
        out += m_value.size();
    } else {
        *out++ = '\0';
    }
    *out++ = kSeparator;
    *position += static_cast<uint32_t>(length);
    return 1;
}

int ZOT_Field::ReadRecord(const char* buffer, uint32_t bufferLength, uint32_t* position,
                          ZOT_ConfigObj* parent) {
    if (!buffer || !position) return 0;
    uint32_t pos = *position;
    // Four bytes is the shortest record: type, separator, and the separators that end an empty
    // name and an empty value.
    if (pos >= bufferLength || bufferLength - pos < 4) return 0;
    if (buffer[pos] != '0' + ZOT_FIELD_TYPE_TEXT || buffer[pos + 1] != kSeparator) return 0;
    pos += 2;
    uint32_t nameLength = 0;
    if (!ScanPart(buffer, pos, bufferLength, ZOT_FIELD_RECORD_MAX_NAME, &nameLength)) return 0;
    const uint32_t nameStart = pos;
    pos += nameLength + 1;
    if (pos >= bufferLength) return 0;
    const uint32_t valueStart = pos;
    uint32_t valueLength = 0;
    bool hasValue = true;
    // Only 0x00 followed by 0x01 means no value. A 0x01 right here goes through ScanPart with
    // length 0 and gives an empty value, and any other NUL makes ScanPart fail.
    if (buffer[pos] == '\0' && pos + 1 < bufferLength && buffer[pos + 1] == kSeparator) {
        hasValue = false; // the no-value marker
        pos += 1;
    } else {
        if (!ScanPart(buffer, pos, bufferLength, ZOT_FIELD_RECORD_MAX_VALUE, &valueLength)) return 0;
        pos += valueLength;
    }
    ++pos; // terminator
    while (pos < bufferLength && buffer[pos] == kSeparator)
        ++pos;

    // Every check has passed, so the field may change from here on. SetValue wipes the old value
    // if the field is secret, and the secret flag survives the read.
    m_type = ZOT_FIELD_TYPE_TEXT;
    m_name.assign(buffer + nameStart, nameLength);
    m_hasName = true;
    m_valid = 1;
    if (hasValue)
        SetValue(buffer + valueStart, valueLength);
    else
        SetValue(nullptr, 0);
    m_parent = parent;
    *position = pos;
    return 1;
}

int ZOT_Field::IsEqual(const ZOT_Field* other) const {
    if (!other) return 0;
    if (m_type != other->m_type || IsConfigObj() != other->IsConfigObj()) {
        ZOT_REPORT(2, "ZOT_Field::IsEqual: Different field type");
        return 0;
    }
    if (m_name != other->m_name) {
        ZOT_REPORT(2, "ZOT_Field::IsEqual: Different field name");
        return 0;
    }
    if (m_value != other->m_value) { // a missing value compares as empty
        ZOT_REPORT(2, "ZOT_Field::IsEqual: Different field value");
        return 0;
    }
    if (GetNameBufferLength() != other->GetNameBufferLength()) {
        ZOT_REPORT(2, "ZOT_Field::IsEqual: Different name length");
        return 0;
    }
    // Tells a missing value (0) from an empty one (2), which the comparison of m_value above
    // treats as equal. The name length check does the same for nameless fields and empty names.
    if (GetValueBufferLength() != other->GetValueBufferLength()) {
        ZOT_REPORT(2, "ZOT_Field::IsEqual: Different value length");
        return 0;
    }
    return 1;
}

ZOT_Field* ZOT_Field::Clone() const {
    // The name is a placeholder that CopyFrom overwrites. The parent is not copied, so the clone
    // starts with none.
    auto* field = new ZOT_Field("Field");
    if (!field->CopyFrom(this)) {
        delete field;
        return nullptr;
    }
    return field;
}

void ZOT_Field::BuildPath(std::string& path) const {
    // The parent appends its part first, so names come out from the root down. Text already in
    // path is kept.
    if (m_parent) {
        m_parent->BuildPath(path);
        path += '/';
    }
    path += m_name;
}

int ZOT_Field::SetValue(const char* data, uint32_t length) {
    if (m_secret) WipeValue();
    if (!data) {
        m_value.clear();
        m_hasValue = false;
        return 1;
    }
    m_value.assign(data, length);
    m_hasValue = true;
    return 1;
}

int ZOT_Field::SetValue(const char* text) {
    if (!text) return SetValue(nullptr, 0);
    if (m_secret) WipeValue();
    m_value.assign(text);
    m_hasValue = true;
    return 1;
}

int ZOT_Field::SetIntValue(int32_t value) {
    // The longest text, "-2147483648", needs 12 bytes with its NUL.
    char text[16];
    snprintf(text, sizeof(text), "%" PRId32, value);
    return SetValue(text);
}

int ZOT_Field::SetName(const char* name) {
    if (!name) return 0;
    m_name = name;
    m_hasName = true;
    m_valid = 1;
    return 1;
}

int ZOT_Field::SetName(std::string_view name) {
    m_name.assign(name);
    m_hasName = true;
    m_valid = 1;
    return 1;
}

bool ZOT_Field::IsNamed(const char* name) const {
    return name && m_hasName && m_name == std::string_view(name);
}
