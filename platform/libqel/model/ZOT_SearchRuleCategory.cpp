/*
 * Holds a file category as four fixed 260-byte texts and moves it between config fields, XML child
 * elements and the user's display text. Input from config goes through local buffers and the
 * setters, while XML input goes through the PARTS table, which drives both import and export. The
 * setters cut long text and report it only by returning 0, so the import paths that can give a
 * reason test the length first. ValidateValue is the separate step that decides whether the
 * collected texts form a usable rule.
 */
#include "libqel/model/ZOT_SearchRuleCategory.h"
#include "libkor/text/ZOT_Escape.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/base/QEL_ModelText.h"
#include "libqel/model/QEL_SearchSerial.h"
#include "libqel/model/QEL_SearchXmlNames.h"
#include "libqel/rules/ZOT_RuleCategoryMatcher.h"
#include "libqel/xml/ZOT_XmlElement.h"
#include "libqel/xml/ZOT_XmlExporter.h"

#include <cstring>
#include <new>

// Gives null when the allocation fails, so callers have to test the result.
ZOT_SearchRule* ZOT_SearchRuleCategory::Clone() const {
    return new (std::nothrow) ZOT_SearchRuleCategory(*this);
}

int ZOT_SearchRuleCategory::SetPluginName(const char* text) {
    return QEL_CopyText(m_plugin, sizeof(m_plugin), text);
}
int ZOT_SearchRuleCategory::SetGroupName(const char* text) {
    return QEL_CopyText(m_group, sizeof(m_group), text);
}
int ZOT_SearchRuleCategory::SetClassName(const char* text) {
    return QEL_CopyText(m_class, sizeof(m_class), text);
}
int ZOT_SearchRuleCategory::SetDisplayName(const char* text) {
    return QEL_CopyText(m_display, sizeof(m_display), text);
}

// The base flags come first, then the plug-in's are ORed in, so neither set replaces the other; if
// the base call fails, the plug-in is not asked.
int ZOT_SearchRuleCategory::GetFileInfoFlags(uint32_t* flags) {
    if (!ZOT_SearchRuleOp::GetFileInfoFlags(flags)) return 0;
    *flags |= ZOT_RuleCategoryMatcher::GetPluginFileInfoFlags(this);
    return 1;
}

// The && chain stops at the first field that cannot be added, leaving the earlier ones in obj.
int ZOT_SearchRuleCategory::Serialize(ZOT_ConfigObj* obj) {
    return ZOT_SearchRuleOp::Serialize(obj) && obj->AddField("Plugin", m_plugin) &&
           obj->AddField("Group", m_group) && obj->AddField("Class", m_class) &&
           obj->AddField("Display", m_display);
}

int ZOT_SearchRuleCategory::Deserialize(ZOT_ConfigObj* obj) {
    // The buffers start with the current texts, so a field that the read leaves untouched keeps
    // its present value.
    char plugin[260], group[260], cls[260], display[260];
    QEL_CopyText(plugin, sizeof(plugin), m_plugin);
    QEL_CopyText(group, sizeof(group), m_group);
    QEL_CopyText(cls, sizeof(cls), m_class);
    QEL_CopyText(display, sizeof(display), m_display);
    if (!ZOT_SearchRuleOp::Deserialize(obj) || !QEL_ReadField(obj, "Plugin", plugin, sizeof(plugin)) ||
        !QEL_ReadField(obj, "Group", group, sizeof(group)) ||
        !QEL_ReadField(obj, "Class", cls, sizeof(cls)) ||
        !QEL_ReadField(obj, "Display", display, sizeof(display)))
        return 0;
    // Reached only after every read succeeded, so a failed load leaves these four texts as they
    // were.
    SetPluginName(plugin);
    SetGroupName(group);
    SetClassName(cls);
    SetDisplayName(display);
    return 1;
}

int ZOT_SearchRuleCategory::SetValueText(const char* text, std::string* why) {
    // Tested before copying because SetDisplayName would cut the text and return 0 without filling
    // in why. The size of 260 includes the ending NUL, hence 259 bytes of text.
    if (!QEL_TextFits(text, sizeof(m_display))) {
        *why = "category name longer than 259 bytes";
        return 0;
    }
    return SetDisplayName(text);
}

// The group stands in for an empty display name: group "Images" with plug-in "Types" gives "Images
// (Types)".
void ZOT_SearchRuleCategory::BuildValueDescription(std::string* text) const {
    *text = m_display[0] ? m_display : m_group;
    if (m_plugin[0]) *text += std::string(" (") + m_plugin + ")";
}

int ZOT_SearchRuleCategory::ValidateValue(std::string* why) const {
    if (!m_plugin[0]) {
        *why = "File Category rule needs a classification plug-in";
        return 0;
    }
    // Either text is enough to name the category; an empty class is accepted and means the whole
    // group.
    if (!m_group[0] && !m_display[0]) {
        *why = "File Category rule needs a category";
        return 0;
    }
    return 1;
}

// The category's texts in their XML order; <class> is written only when set.
struct ZOT_SearchRuleCategory::Part {
    const char* element;
    // A pointer to member, so one static table serves every rule object; its type fixes the size
    // at 260, and a text of another size would not compile here.
    char (ZOT_SearchRuleCategory::*text)[260];
};

const ZOT_SearchRuleCategory::Part ZOT_SearchRuleCategory::PARTS[4] = {
    {QEL_XML_PLUGIN, &ZOT_SearchRuleCategory::m_plugin},
    {QEL_XML_GROUP, &ZOT_SearchRuleCategory::m_group},
    {QEL_XML_CLASS, &ZOT_SearchRuleCategory::m_class},
    {QEL_XML_DISPLAY, &ZOT_SearchRuleCategory::m_display},
};

int ZOT_SearchRuleCategory::ImportChild(ZOT_XmlElement* child, std::string* why) {
    // A missing name becomes "", since strcmp must not be given null.
    const char* name = child->GetName() ? child->GetName() : "";
    for (const Part& part : PARTS)
        if (strcmp(name, part.element) == 0) {
            // Checked ahead of the copy so that an overlong text is refused with a reason and the
            // old text stays.
            if (!QEL_TextFits(child->GetText(), 260)) {
                *why = "text longer than 259 bytes";
                return 0;
            }
            // A repeated element simply overwrites the earlier text, so the last one counts.
            QEL_CopyText(this->*part.text, 260, child->GetText());
            return 1;
        }
    *why = "unexpected element";
    return 0;
}

int ZOT_SearchRuleCategory::ExportChildren(uint32_t level, ZOT_XmlExporter* exporter) const {
    for (const Part& part : PARTS) {
        const char* text = this->*part.text;
        // The member pointer identifies the class row; the other three elements are written even
        // when empty.
        if (part.text == &ZOT_SearchRuleCategory::m_class && !*text) continue;
        // The escaped string is a temporary that lives until the end of the full expression, so
        // c_str() stays valid during the call.
        if (!exporter->AddString(level, "<%s>%s</%s>", part.element,
                                 ZOT_EscapeXml(text, ZOT_XML_EXACT).c_str(), part.element))
            return 0;
    }
    return 1;
}
