/*
 * Holds the name, text and attributes of one XML element, while its children go into the inherited
 * list. The setters store null as empty text.
 */
#include "libqel/xml/ZOT_XmlElement.h"

ZOT_XmlElement::ZOT_XmlElement() : m_properties("Properties") {}

int ZOT_XmlElement::SetName(const char* name) {
    m_name = name ? name : "";
    return 1;
}

int ZOT_XmlElement::SetValue(const char* value) {
    m_value = value ? value : "";
    return 1;
}

const char* ZOT_XmlElement::GetProperty(const char* name) const {
    ZOT_Field* field = nullptr;
    if (!name || !m_properties.GetFieldByName(name, &field) || !field) return nullptr;
    const char* value = field->GetValue();
    return value ? value : "";
}

int ZOT_XmlElement::SetProperty(const char* name, const char* value) {
    if (!name || !*name) return 0;
    // The parser takes a 0 from the same AddField call as a repeated name, so the old field goes
    // first to make this a replacement.
    m_properties.DeleteField(name);
    return m_properties.AddField(name, value ? value : "", 1);
}

int ZOT_XmlElement::GetElement(const char* name, ZOT_XmlElement** element) const {
    ZOT_XmlElement* found = nullptr;
    if (!GetItem(name, &found)) return 0;
    if (element) *element = found;
    return 1;
}

int ZOT_XmlElement::AddElement(ZOT_XmlElement* child) {
    if (!child || child == this) return 0;
    // The item name is read here, so a child needs its name set before it is added.
    return AddItemToTail(child, child->GetName() ? child->GetName() : "");
}
