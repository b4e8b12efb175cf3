// ZOT_XmlElement: one element of a parsed XML document — name, text value, attributes and children.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/base/QEL_OwnedList.h"

#include <cstdint>
#include <string>

// The children are the list's items (item name = child element name, data = the child); the element
// owns them and deletes them with itself. Attributes are the fields of GetProperties() (name = attribute
// name, value = its text). The value is the element's own text (character data and CDATA sections joined),
// exactly as the document held it after entity decoding. Not copyable.
class ZOT_XmlElement : public QEL_OwnedList<ZOT_XmlElement> {
public:
    ZOT_XmlElement();
    ZOT_XmlElement(const ZOT_XmlElement&) = delete;
    ZOT_XmlElement& operator=(const ZOT_XmlElement&) = delete;

    // Null when the name / value is empty.
    [[nodiscard]] const char* GetName() const { return m_name.empty() ? nullptr : m_name.c_str(); }
    [[nodiscard]] const char* GetValue() const { return m_value.empty() ? nullptr : m_value.c_str(); }
    // The value, "" when empty (never null).
    [[nodiscard]] const char* GetText() const { return m_value.c_str(); }
    // A null or empty text empties the name / value; 1 on success.
    int SetName(const char* name);
    int SetValue(const char* value);

    [[nodiscard]] ZOT_ConfigObj* GetProperties() { return &m_properties; }
    [[nodiscard]] const ZOT_ConfigObj* GetProperties() const { return &m_properties; }
    // The attribute's text, or null when the element has no such attribute.
    [[nodiscard]] const char* GetProperty(const char* name) const;
    int SetProperty(const char* name, const char* value);

    // The first child element with the name; 0 when there is none.
    int GetElement(const char* name, ZOT_XmlElement** element) const;
    // Appends a child; the element owns it from then on (on failure the caller keeps it).
    int AddElement(ZOT_XmlElement* child);

    // 1-based line of the element's start tag in its document (0 when not parsed from text).
    [[nodiscard]] uint32_t GetLine() const { return m_line; }
    void SetLine(uint32_t line) { m_line = line; }

private:
    std::string m_name;
    std::string m_value;
    ZOT_ConfigObj m_properties;
    uint32_t m_line = 0;
};
