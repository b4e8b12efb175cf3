// ZOT_HttpRules: the value pickers of the rule form and the category list of the category picker.
#include "libqel/pages/ZOT_HttpRules.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/text/ZOT_Escape.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/classify/ZOT_ClsClass.h"
#include "libqel/classify/ZOT_ClsClassGroup.h"
#include "libqel/classify/ZOT_ClsModule.h"
#include "libqel/classify/ZOT_ClsModuleList.h"
#include "libqel/classify/ZOT_ClsPluginRegistry.h"
#include "libqel/http/ZOT_HttpServer.h"
#include "libqel/model/QEL_SearchVocabulary.h"
#include "libqel/model/ZOT_SearchRuleAttr.h"
#include "libqel/model/ZOT_SearchRuleCategory.h"
#include "libqel/model/ZOT_SearchRuleExif.h"
#include "libqel/model/ZOT_SearchRuleList.h"

#include <openssl/crypto.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Null becomes empty output, so a getter's result or commandName can be passed on without a check
// at each call.
std::string PickerHtml(const char* text) {
    return ZOT_EscapeHtml(text ? text : "");
}

// The buffer starts as an empty string, so a null rule yields "". BuildRuleParams relies on this
// for a rule that has no parent.
std::string PickerFullId(ZOT_SearchRule* rule) {
    char id[260] = "";
    uint32_t error = 0;
    if (rule) rule->BuildFullId(id, sizeof(id), &error);
    return id;
}

bool IsPost(tagZOT_HTTP_WEB_DATA* webData) {
    return webData->request->GetMethod() == ZOT_HTTP_METHOD_POST;
}

// Without the optional flag, a missing field cannot be told apart from one posted empty. The
// attribute form needs the difference, because a browser posts a checkbox only when it is ticked.
std::string Posted(tagZOT_HTTP_WEB_DATA* webData, const char* name, bool* present = nullptr) {
    std::string value;
    const int found = webData->request->GetPostData()->GetField(name, &value);
    if (present) *present = found != 0;
    return value;
}

// The plug-ins the user configuration lists, by name.
std::vector<std::string> PluginNames(QEL_ConfigUser* userConfig) {
    std::vector<std::string> names;
    // No user configuration means an empty list, so the category POST then matches no plug-in and
    // is refused.
    if (!userConfig) return names;
    for (auto* item = userConfig->GetPluginList()->GetHead(); item; item = item->GetNext()) {
        const char* name = item->GetName();
        // An entry without a name of its own goes by its module's name; one that has neither is
        // left out by the next check.
        if ((!name || !name[0]) && item->GetData()) name = item->GetData()->GetModuleName();
        if (name && name[0]) names.emplace_back(name);
    }
    return names;
}

const char* PluginsDir(QEL_Config* config) {
    return config ? config->GetPluginsDir() : nullptr;
}

} // namespace

// Builds the query part that carries the command, the parent and the rule from page to page.
// Command 7 with a top-level rule gives "cid=7&pid=&rid=...". The ids are URL-escaped but the
// separators are plain "&", so the result goes into a redirect as it is and through PickerHtml
// before it goes into an attribute.
std::string ZOT_HttpRules::BuildRuleParams(ZOT_SearchRule* rule, uint32_t commandId) {
    std::string text = "cid=" + std::to_string(commandId);
    text += "&pid=" + ZOT_EscapeUrlComponent(PickerFullId(rule ? rule->GetParent() : nullptr));
    text += "&rid=" + ZOT_EscapeUrlComponent(PickerFullId(rule));
    return text;
}

std::string ZOT_HttpRules::BuildToken(tagZOT_HTTP_WEB_DATA* webData) {
    char token[260] = "";
    m_server->BuildPostToken(webData, token, sizeof(token), nullptr);
    std::string text = token;
    // The token has to be copied out before this wipe. OPENSSL_cleanse is used because a plain
    // memset of a buffer about to leave scope may be optimised away.
    OPENSSL_cleanse(token, sizeof(token));
    return text;
}

// On 0 the error message is already on the page, so callers return 1 at once and add nothing more.
// The comma expressions drop the result of AddErrorMessage in favour of that 0. Each picker calls
// this before it reads a posted choice or touches the rule.
int ZOT_HttpRules::CheckToken(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    std::string token;
    if (!webData->request->GetPostData()->GetField("token", &token))
        return m_server->AddErrorMessage(page, 200, 1, "Cannot access the security token."), 0;
    if (!m_server->CheckPostToken(webData, token.c_str()))
        return m_server->AddErrorMessage(page, 200, 1, "The security token is invalid."), 0;
    return 1;
}

// Writes the common top of a picker page in a fixed order: open the page, add the header, then the
// heading. It stops with 0 at the first step that fails, and the pickers pass that 0 on. Success
// leaves the page open, so the caller must finish it with AddPageFooter.
int ZOT_HttpRules::OpenPickerPage(tagZOT_HTTP_WEB_DATA* webData, const char* title, const char* commandName) {
    ZOT_HttpPage* page = webData->response->GetPage();
    if (!page->OpenPage(title)) return 0;
    if (!m_server->AddPageHeader(webData)) return 0;
    return page->AddString("<h1>%s - %s</h1>", PickerHtml(commandName).c_str(), PickerHtml(title).c_str());
}

// ---- File attributes --------------------------------------------------------------------------------------

int ZOT_HttpRules::RuleSelectAttributes(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchRule* rule,
                                        uint32_t commandId, const char* commandName) {
    ZOT_HttpPage* page = webData->response->GetPage();
    // The cast also yields null for a null rule, which is why the message below reports type 0 in
    // that case rather than calling GetRuleType.
    auto* attr = dynamic_cast<ZOT_SearchRuleAttr*>(rule);
    if (!attr)
        return m_server->AddErrorMessage(page, 200, 1,
                                         "ZOT_HttpRules::RuleSelectAttributes: Invalid rule type - %lu",
                                         static_cast<unsigned long>(rule ? rule->GetRuleType() : 0)),
               1;
    const std::string sid = ZOT_EscapeUrlComponent(webData->sessionId);
    // Used in two forms: raw in the redirect after a POST, HTML-escaped as link in the form.
    const std::string params = BuildRuleParams(rule, commandId);
    if (IsPost(webData)) {
        if (!CheckToken(webData)) return 1;
        // Bits without a word are not shown, so they are kept as they were.
        uint32_t known = 0, chosen = 0;
        for (uint32_t i = 0; i < QEL_FILE_ATTRIBUTES.count; ++i) {
            const uint32_t bit = QEL_FILE_ATTRIBUTES.words[i].code;
            known |= bit;
            bool present = false;
            // Only the presence of the field counts, its value is ignored. The name holds the bit
            // in decimal and must match the one the form writes below.
            Posted(webData, ("attr_" + std::to_string(bit)).c_str(), &present);
            if (present) chosen |= bit;
        }
        // Example with words for bits 1 and 2 only: the rule holds 5 and just attr_2 is posted.
        // Then known is 3 and chosen is 2, and (5 & ~3) | 2 gives 6: bit 1 is cleared, bit 2 is
        // set and the unlisted bit 4 survives.
        attr->SetAttributes((attr->GetAttributes() & ~known) | chosen);
        return page->RedirectTo("edit_command_rule?sid=%s&%s", sid.c_str(), params.c_str());
    }
    if (!OpenPickerPage(webData, "Select File Attributes", commandName)) return 0;
    // The parameters contain "&", which has to be escaped inside the action and data-href
    // attributes.
    const std::string link = PickerHtml(params.c_str());
    page->AddString("<form method='POST' action='rule_select_attributes?sid=%s&amp;%s'>", sid.c_str(),
                    link.c_str());
    page->AddString("<input type=hidden name='token' value='%s'>", BuildToken(webData).c_str());
    // Passed through "%s" so that a percent sign in the fields is not read as a format directive.
    page->AddString("%s", m_formFields.c_str());
    page->AddString("<table class='rule_attributes'>");
    for (uint32_t i = 0; i < QEL_FILE_ATTRIBUTES.count; ++i) {
        const uint32_t bit = QEL_FILE_ATTRIBUTES.words[i].code;
        // Box names are the decimal bit value, so the POST branch can rebuild them from the same
        // table without depending on its order.
        page->AddString("<tr><td><label><input type='checkbox' name='attr_%lu'%s> %s</label></td></tr>",
                        static_cast<unsigned long>(bit), (attr->GetAttributes() & bit) ? " checked" : "",
                        QEL_FILE_ATTRIBUTES.words[i].word);
    }
    // Cancel is a plain button that submits nothing. The browser gives data-href no meaning of its
    // own, so a page script has to follow it.
    page->AddString("</table><input type=submit value='OK'> <input type='button' value='Cancel' "
                    "data-href='edit_command_rule?sid=%s&amp;%s'></form>",
                    sid.c_str(), link.c_str());
    return m_server->AddPageFooter(webData);
}

// ---- EXIF tags --------------------------------------------------------------------------------------------

int ZOT_HttpRules::RuleSelectExifTag(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchRule* rule, uint32_t commandId,
                                     const char* commandName) {
    ZOT_HttpPage* page = webData->response->GetPage();
    auto* exif = dynamic_cast<ZOT_SearchRuleExif*>(rule);
    if (!exif)
        return m_server->AddErrorMessage(page, 200, 1,
                                         "ZOT_HttpRules::RuleSelectExifTag: Invalid rule type - %lu",
                                         static_cast<unsigned long>(rule ? rule->GetRuleType() : 0)),
               1;
    // Collected before the branch on the method because both sides need the list: the POST checks
    // against it and the form offers it. Without a user configuration it stays empty, and then
    // every posted tag is refused.
    std::vector<std::string> tags;
    if (m_userConfig)
        for (ZOT_Field* field = m_userConfig->GetExifTags()->GetHead(); field; field = field->GetNext())
            if (field->GetName() && field->GetName()[0]) tags.emplace_back(field->GetName());
    const std::string sid = ZOT_EscapeUrlComponent(webData->sessionId);
    const std::string params = BuildRuleParams(rule, commandId);
    if (IsPost(webData)) {
        if (!CheckToken(webData)) return 1;
        // A missing field leaves this empty, and empty names were kept out of the list, so it ends
        // in the "Select a tag" message.
        const std::string tag = Posted(webData, "exif_tag");
        // Only a tag of the configured list.
        bool listed = false;
        for (const std::string& t : tags)
            listed = listed || t == tag;
        if (!listed) return m_server->AddErrorMessage(page, 200, 1, "Select a tag of the list."), 1;
        exif->SetTagName(tag.c_str());
        return page->RedirectTo("edit_command_rule?sid=%s&%s", sid.c_str(), params.c_str());
    }
    if (!OpenPickerPage(webData, "Select Tag", commandName)) return 0;
    const std::string link = PickerHtml(params.c_str());
    // The page is already open here, so this exit still has to add the footer. There is no form
    // and therefore no token.
    if (tags.empty()) {
        page->AddString("<div class='info_message'><p>No tags are configured.</p></div>");
        return m_server->AddPageFooter(webData);
    }
    page->AddString("<form method='POST' action='rule_select_exif_tag?sid=%s&amp;%s'>", sid.c_str(),
                    link.c_str());
    page->AddString("<input type=hidden name='token' value='%s'>", BuildToken(webData).c_str());
    page->AddString("%s", m_formFields.c_str());
    page->AddString(
        "<table class='rule_tags'><tr><td>Tag Name:</td><td><select name='exif_tag' id='exif_tag'>");
    // The rule's present tag is preselected only while it is still configured; otherwise no option
    // is marked.
    for (const std::string& tag : tags)
        page->AddString("<option value='%s'%s>%s</option>", PickerHtml(tag.c_str()).c_str(),
                        tag == exif->GetTagName() ? " selected" : "", PickerHtml(tag.c_str()).c_str());
    page->AddString("</select></td></tr></table><input type=submit value='OK'> <input type='button' "
                    "value='Cancel' data-href='edit_command_rule?sid=%s&amp;%s'></form>",
                    sid.c_str(), link.c_str());
    return m_server->AddPageFooter(webData);
}

// ---- Categories -------------------------------------------------------------------------------------------

int ZOT_HttpRules::RuleSelectCategory(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchRule* rule, uint32_t commandId,
                                      const char* commandName) {
    ZOT_HttpPage* page = webData->response->GetPage();
    auto* category = dynamic_cast<ZOT_SearchRuleCategory*>(rule);
    if (!category)
        return m_server->AddErrorMessage(page, 200, 1,
                                         "ZOT_HttpRules::RuleSelectCategory: Invalid rule type - %lu",
                                         static_cast<unsigned long>(rule ? rule->GetRuleType() : 0)),
               1;
    const std::string sid = ZOT_EscapeUrlComponent(webData->sessionId);
    const std::string params = BuildRuleParams(rule, commandId);
    if (IsPost(webData)) {
        if (!CheckToken(webData)) return 1;
        const std::string plugin = Posted(webData, "plugin");
        const std::string group = Posted(webData, "group");
        const std::string cls = Posted(webData, "class");
        // The group found below is a raw pointer obtained from this module, so the shared pointer
        // is held until the display name has been taken from it.
        std::shared_ptr<const ZOT_ClsModule> module;
        // The module is looked up by the configured name, and only when the posted one equals it.
        // An arbitrary posted name therefore never reaches the registry; it leaves module null and
        // gets the message below.
        for (const std::string& name : PluginNames(m_userConfig))
            if (name == plugin) module = ZOT_ClsPluginRegistry::GetModule(name.c_str(), PluginsDir(m_config));
        if (!module) return m_server->AddErrorMessage(page, 200, 1, "Select a classification plug-in."), 1;
        // An empty group is refused without asking the module. The class may stay empty, which
        // selects the group as a whole.
        const ZOT_ClsClassGroup* found = group.empty() ? nullptr : module->FindGroup(group.c_str());
        if (!found) return m_server->AddErrorMessage(page, 200, 1, "Select a file category."), 1;
        if (!cls.empty() && !found->IsClassInGroup(cls.c_str()))
            return m_server->AddErrorMessage(page, 200, 1, "Select a file category."), 1;
        // The last check before the setters. All refusals come first, so a rejected POST leaves
        // the rule's four names as they were and never mixes old and new ones.
        if (plugin.size() > 259 || group.size() > 259 || cls.size() > 259)
            return m_server->AddErrorMessage(page, 200, 1, "Select a file category."), 1;
        category->SetPluginName(plugin.c_str());
        category->SetGroupName(group.c_str());
        category->SetClassName(cls.c_str());
        // The most specific choice becomes the visible name: with class "Invoice" that is
        // "Invoice", without a class it is the found group's own name. The posted group may be a
        // path such as "A/B", so it is not used here.
        category->SetDisplayName(cls.empty() ? found->GetGroupName() : cls.c_str());
        return page->RedirectTo("edit_command_rule?sid=%s&%s", sid.c_str(), params.c_str());
    }
    page->AddScript("resources/categories.js", "text/javascript");
    if (!OpenPickerPage(webData, "Select File Category", commandName)) return 0;
    const std::string link = PickerHtml(params.c_str());
    page->AddString("<form method='POST' action='rule_select_category?sid=%s&amp;%s' id='category_form'>",
                    sid.c_str(), link.c_str());
    page->AddString("<input type=hidden name='token' value='%s'>", BuildToken(webData).c_str());
    page->AddString("%s", m_formFields.c_str());
    // The three levels: the plug-in here, its groups and their classes filled by categories.js.
    page->AddString("<table class='rule_category'><tr><td>Plug-in:</td><td><select name='plugin' id='plugin' "
                    "data-selected='%s'>",
                    PickerHtml(category->GetPluginName()).c_str());
    // The plug-in options are written by the server from the same list the POST checks, so what is
    // offered here is also accepted there.
    for (const std::string& name : PluginNames(m_userConfig))
        page->AddString("<option value='%s'%s>%s</option>", PickerHtml(name.c_str()).c_str(),
                        name == category->GetPluginName() ? " selected" : "",
                        PickerHtml(name.c_str()).c_str());
    page->AddString("</select></td></tr>");
    // Sent without options. The stored group travels in data-selected, since there is no option
    // here yet that could be marked as selected.
    page->AddString(
        "<tr><td>Category:</td><td><select name='group' id='group' data-selected='%s'></select></td></tr>",
        PickerHtml(category->GetGroupName()).c_str());
    page->AddString(
        "<tr><td>Class:</td><td><select name='class' id='class' data-selected='%s'></select></td></tr>",
        PickerHtml(category->GetClassName()).c_str());
    page->AddString("</table><input type=submit value='OK'> <input type='button' value='Cancel' "
                    "data-href='edit_command_rule?sid=%s&amp;%s'></form>",
                    sid.c_str(), link.c_str());
    return m_server->AddPageFooter(webData);
}

// Answers one level of the category tree as XML, depending on what is given: no plug-in lists the
// plug-ins, a plug-in alone lists its top-level groups, and a plug-in with a group lists that
// group's subgroups and classes. An unknown plug-in or group is not reported as an error; the
// reply is then an empty categories element.
int ZOT_HttpRules::PluginGetCategories(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpResponse* response = webData->response;
    std::string plugin, group;
    webData->request->GetPostData()->GetField("plugin", &plugin);
    webData->request->GetPostData()->GetField("group", &group);
    // Query parameters as the scripts send them (decoded here: the router keeps them as given).
    std::string raw;
    // Posted fields win; the query parameter is consulted only when the posted one is missing or
    // empty. Each of the two is decided separately.
    if (plugin.empty() && webData->urlParams->GetField("plugin", &raw))
        ZOT_DecodeUrlComponent(raw, true, &plugin);
    // The buffer is shared by both lookups, so it is emptied to keep the plug-in's text out of the
    // group.
    raw.clear();
    if (group.empty() && webData->urlParams->GetField("group", &raw))
        ZOT_DecodeUrlComponent(raw, true, &group);

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<categories>";
    const std::vector<std::string> names = PluginNames(m_userConfig);
    if (plugin.empty()) {
        for (const std::string& name : names)
            xml += "<plugin name=\"" + ZOT_EscapeXml(name) + "\"/>";
    } else {
        std::shared_ptr<const ZOT_ClsModule> module;
        for (const std::string& name : names)
            if (name == plugin) module = ZOT_ClsPluginRegistry::GetModule(name.c_str(), PluginsDir(m_config));
        if (module) {
            if (group.empty()) {
                // Groups that have a parent are skipped here; they are delivered when their parent
                // is asked for.
                for (auto* item = module->GetGroupList()->GetHead(); item; item = item->GetNext())
                    if (item->GetData() && !item->GetData()->GetParentGroup())
                        xml += "<group name=\"" + ZOT_EscapeXml(item->GetData()->GetGroupName()) + "\"/>";
            } else if (const ZOT_ClsClassGroup* found = module->FindGroup(group.c_str())) {
                // Subgroups are named by their path from the top: group "A" with a child "B"
                // yields "A/B". A script can send that name back unchanged as the next group
                // parameter, and the POST of the picker hands the same form to FindGroup.
                for (auto* item = found->GetGroupList()->GetHead(); item; item = item->GetNext())
                    if (item->GetData())
                        xml += "<group name=\"" +
                               ZOT_EscapeXml(group + "/" + item->GetData()->GetGroupName()) + "\"/>";
                // Classes carry their bare name without the group path, which is the form
                // IsClassInGroup is given on submission.
                for (auto* item = found->GetClassList()->GetHead(); item; item = item->GetNext())
                    if (item->GetData())
                        xml += "<class name=\"" + ZOT_EscapeXml(item->GetData()->GetClassName()) + "\"/>";
            }
        }
    }
    xml += "</categories>\n";
    response->SetBodyKind(ZOT_HTTP_BODY_DATA);
    response->GetData()->SetContentType("text/xml");
    response->SetXmlReply(1);
    // The size is passed explicitly, and the result of SetData becomes the result of the handler.
    return response->GetData()->SetData(xml.data(), static_cast<uint32_t>(xml.size()));
}
