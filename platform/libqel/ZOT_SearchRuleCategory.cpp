/*
 * Implements a search rule that names a category by four texts: plug-in, group, class and display
 * name. The texts arrive through the setters, a stored configuration object or XML child elements,
 * and leave by the matching Serialize and ExportChildren. Setting or importing a text checks no
 * more than its own length or element name; whether the rule is complete is decided by
 * ValidateValue.
 */
#include "ZOT_SearchRuleCategory.h"

#include "QEL_ModelText.h"
#include "QEL_SearchSerial.h"
#include "ZOT_ConfigObj.h"
#include "ZOT_XmlElement.h"
#include "ZOT_XmlExporter.h"

#include <cstring>
#include <new>

// Gives null when memory runs out; the caller owns the copy.
ZOT_SearchRule* ZOT_SearchRuleCategory::Clone() const {
    return new (std::nothrow) ZOT_SearchRuleCategory(*this);
}

int ZOT_SearchRuleCategory::SetPluginName(const char* text) {
    return QEL_SetText(m_plugin, sizeof(m_plugin), text);
}
int ZOT_SearchRuleCategory::SetGroupName(const char* text) {
    return QEL_SetText(m_group, sizeof(m_group), text);
}
int ZOT_SearchRuleCategory::SetClassName(const char* text) {
    return QEL_SetText(m_class, sizeof(m_class), text);
}
int ZOT_SearchRuleCategory::SetDisplayName(const char* text) {
    return QEL_SetText(m_display, sizeof(m_display), text);
}

int ZOT_SearchRuleCategory::Serialize(ZOT_ConfigObj* obj) {
    return ZOT_SearchRuleOp::Serialize(obj) && obj->AddField("Plugin", m_plugin) &&
           obj->AddField("Group", m_group) && obj->AddField("Class", m_class) &&
           obj->AddField("Display", m_display);
}

int ZOT_SearchRuleCategory::Deserialize(ZOT_ConfigObj* obj) {
    // The buffers start with the current texts, so a field that leaves its buffer untouched keeps
    // its value. The members are set after all reads succeed; this does not cover what the base
    // class has read by then.
    char plugin[260], group[260], cls[260], display[260];
    QEL_SetText(plugin, sizeof(plugin), m_plugin);
    QEL_SetText(group, sizeof(group), m_group);
    QEL_SetText(cls, sizeof(cls), m_class);
    QEL_SetText(display, sizeof(display), m_display);
    if (!ZOT_SearchRuleOp::Deserialize(obj) || !QEL_ReadField(obj, "Plugin", plugin, sizeof(plugin)) ||
        !QEL_ReadField(obj, "Group", group, sizeof(group)) ||
        !QEL_ReadField(obj, "Class", cls, sizeof(cls)) ||
        !QEL_ReadField(obj, "Display", display, sizeof(display)))
        return 0;
    SetPluginName(plugin);
    SetGroupName(group);
    SetClassName(cls);
    SetDisplayName(display);
    return 1;
}

int ZOT_SearchRuleCategory::SetValueText(const char* text, std::string* why) {
    // The limit of 259 bytes leaves room for the NUL in 260. Only the display name changes, so the
    // plug-in must come from elsewhere before ValidateValue accepts the rule.
    if (!QEL_TextFits(text, sizeof(m_display))) {
        *why = "category name longer than 259 bytes";
        return 0;
    }
    return SetDisplayName(text);
}

// The group stands in for an empty display name: group "Images" with plug-in "core" gives "Images
// (core)".
void ZOT_SearchRuleCategory::BuildValueDescription(std::string* text) const {
    *text = m_display[0] ? m_display : m_group;
    if (m_plugin[0]) *text += std::string(" (") + m_plugin + ")";
}

int ZOT_SearchRuleCategory::ValidateValue(std::string* why) const {
    if (!m_plugin[0]) {
        *why = "File Category rule needs a classification plug-in";
        return 0;
    }
    // Either text is enough, and the class may stay empty.
    if (!m_group[0] && !m_display[0]) {
        *why = "File Category rule needs a category";
        return 0;
    }
    return 1;
}

int ZOT_SearchRuleCategory::ImportChild(ZOT_XmlElement* child, std::string* why) {
    const char* name = child->GetName() ? child->GetName() : "";
    char* target = nullptr;
    if (strcmp(name, "plugin") == 0)
        target = m_plugin;
    else if (strcmp(name, "group") == 0)
        target = m_group;
    else if (strcmp(name, "class") == 0)
        target = m_class;
    else if (strcmp(name, "display") == 0)
        target = m_display;
    if (!target) {
        *why = "unexpected element";
        return 0;
    }
    // The size is written out because sizeof(target) would give the size of a pointer. Checking
    // before the copy leaves the old text in place on failure; a repeated element replaces the
    // earlier one.
    if (!QEL_TextFits(child->GetText(), 260)) {
        *why = "text longer than 259 bytes";
        return 0;
    }
    QEL_SetText(target, 260, child->GetText());
    return 1;
}

// The element names must stay the same as in ImportChild. An empty class is left out, while the
// other three elements are written even when empty.
int ZOT_SearchRuleCategory::ExportChildren(uint32_t level, ZOT_XmlExporter* exporter) const {
    if (!exporter->AddString(level, "<plugin>%s</plugin>", ZOT_XmlExporter::Escape(m_plugin).c_str()) ||
        !exporter->AddString(level, "<group>%s</group>", ZOT_XmlExporter::Escape(m_group).c_str()))
        return 0;
    if (m_class[0] &&
        !exporter->AddString(level, "<class>%s</class>", ZOT_XmlExporter::Escape(m_class).c_str()))
        return 0;
    return exporter->AddString(level, "<display>%s</display>", ZOT_XmlExporter::Escape(m_display).c_str());
}
