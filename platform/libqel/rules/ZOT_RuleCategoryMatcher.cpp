/*
 * Decides whether the class a plug-in module gives a file is among the classes a category rule
 * stands for. Resolve does the name lookups once, turning the rule's class, group or display text
 * into a sorted list of class pointers, and Create wraps that list in a matcher. Match then
 * classifies the file through ClassOf and searches the list by pointer, so the list must come from
 * the same module that classifies. The matcher holds that module by shared pointer next to the raw
 * class pointers.
 */
#include "libqel/rules/ZOT_RuleCategoryMatcher.h"

#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/classify/ZOT_ClsModule.h"
#include "libqel/classify/ZOT_ClsPluginRegistry.h"
#include "libqel/model/ZOT_SearchRule.h"
#include "libqel/model/ZOT_SearchRuleCategory.h"
#include "libqel/rules/ZOT_RuleContext.h"
#include "libqel/rules/ZOT_RuleError.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Every class of the group and of the groups below it.
void CollectClasses(const ZOT_ClsClassGroup* group, std::vector<const ZOT_ClsClass*>* classes) {
    // Appends without checking for repeats, so a class reached through two groups is pushed twice;
    // Resolve drops the extra entry after sorting.
    for (auto* item = group->GetClassList()->GetHead(); item; item = item->GetNext())
        if (item->GetData()) classes->push_back(item->GetData());
    for (auto* item = group->GetGroupList()->GetHead(); item; item = item->GetNext())
        if (item->GetData()) CollectClasses(item->GetData(), classes);
}

const char* PluginsDirOf(QEL_ConfigUser* userOptions) {
    QEL_Config* config = userOptions ? userOptions->GetProductConfig() : nullptr;
    return config ? config->GetPluginsDir() : nullptr;
}

} // namespace

ZOT_RuleCategoryMatcher::ZOT_RuleCategoryMatcher(uint32_t op, std::shared_ptr<const ZOT_ClsModule> module,
                                                 std::vector<const ZOT_ClsClass*> classes)
    : ZOT_RuleMatcher(COST_CATEGORY), m_op(op), m_module(std::move(module)), m_classes(std::move(classes)) {}

int ZOT_RuleCategoryMatcher::Resolve(const ZOT_SearchRuleCategory* rule, QEL_ConfigUser* userOptions,
                                     std::shared_ptr<const ZOT_ClsModule>* module,
                                     std::vector<const ZOT_ClsClass*>* classes, std::string* why,
                                     uint32_t* error) {
    // Emptied first because an empty list further down means that no category was found; entries
    // left by the caller would pass for a result.
    classes->clear();
    *module = ZOT_ClsPluginRegistry::GetModule(rule->GetPluginName(), PluginsDirOf(userOptions));
    if (!*module) {
        *why = std::string("File Category rules are not available: the classification plug-in \"") +
               rule->GetPluginName() + "\" cannot be loaded";
        // One of the files that do not load may be the plug-in meant: the user reads which and why.
        const std::string unloadable = ZOT_ClsPluginRegistry::DescribeUnloadable(PluginsDirOf(userOptions));
        if (!unloadable.empty()) *why += " (plug-in files that do not load: " + unloadable + ")";
        *error = ZOT_RULE_ERR_NOT_AVAILABLE;
        return 0;
    }
    const ZOT_ClsModule& m = **module;
    const char* group = rule->GetGroupName();
    const char* cls = rule->GetClassName();
    const char* display = rule->GetDisplayName();
    ZOT_ClsClass* found = nullptr;
    if (*cls) {
        const ZOT_ClsClassGroup* in = *group ? m.FindGroup(group) : nullptr;
        // A class named together with a group counts only if that group exists and contains it.
        // The display name is not tried instead, so a mismatch ends in the invalid-rule error.
        if (m.GetClass(cls, &found) && found && (!*group || (in && in->IsClassInGroup(cls))))
            classes->push_back(found);
    } else if (const ZOT_ClsClassGroup* g = *group ? m.FindGroup(group) : nullptr) {
        CollectClasses(g, classes);
    } else {
        // Rules built from a category name alone (result filters) carry it in the group or display text.
        const char* name = *group ? group : display;
        // A group text gets here only when no group was found under it, so it is tried as a class;
        // the display name is then tried as a group and last as a class.
        if (*name && m.GetClass(name, &found) && found)
            classes->push_back(found);
        else if (const ZOT_ClsClassGroup* byDisplay = *display ? m.FindGroup(display) : nullptr)
            CollectClasses(byDisplay, classes);
        else if (*display && m.GetClass(display, &found) && found)
            classes->push_back(found);
    }
    // Also reached when the group exists but neither it nor the groups below it hold a class.
    if (classes->empty()) {
        *why = std::string("File Category rule: the classification plug-in \"") + rule->GetPluginName() +
               "\" has no category \"" +
               (*cls     ? cls
                : *group ? group
                         : display) +
               "\"";
        *error = ZOT_RULE_ERR_INVALID_RULE;
        return 0;
    }
    // Match searches with the same std::less order, which is total even for pointers to unrelated
    // objects. ZOT_RuleCategoryRun also relies on each class standing here once.
    std::sort(classes->begin(), classes->end(), std::less<>{});
    classes->erase(std::unique(classes->begin(), classes->end()), classes->end());
    return 1;
}

uint32_t ZOT_RuleCategoryMatcher::GetPluginFileInfoFlags(const ZOT_SearchRuleCategory* rule) {
    std::shared_ptr<const ZOT_ClsModule> module =
        ZOT_ClsPluginRegistry::GetModule(rule->GetPluginName(), PluginsDirOf(rule->GetUserOptions()));
    return module ? module->GetRuleFileInfoFlags() : 0;
}

std::unique_ptr<ZOT_RuleMatcher> ZOT_RuleCategoryMatcher::Create(const ZOT_SearchRuleCategory* rule,
                                                                 uint32_t op, QEL_ConfigUser* userOptions,
                                                                 std::string* why, uint32_t* error) {
    std::shared_ptr<const ZOT_ClsModule> module;
    std::vector<const ZOT_ClsClass*> classes;
    if (!Resolve(rule, userOptions, &module, &classes, why, error)) return nullptr;
    return std::make_unique<ZOT_RuleCategoryMatcher>(op, std::move(module), std::move(classes));
}

const ZOT_ClsClass* ZOT_RuleCategoryMatcher::ClassOf(const ZOT_ClsModule& module, ZOT_RuleContext& ctx) {
    std::string_view name = ctx.GetFileName();
    char buffer[4096];
    // The tail is kept because the extension is at the end: a 5000-byte name loses its first 905
    // bytes, leaving 4095 and room for the terminator.
    if (name.size() >= sizeof(buffer)) name = name.substr(name.size() - (sizeof(buffer) - 1));
    memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = 0;
    return module.MatchFile(buffer, ctx.GetTask());
}

void ZOT_RuleCategoryMatcher::SetMatchData(const ZOT_ClsClass* cls, ZOT_RuleContext& ctx) {
    if (ctx.WantsData() && cls && cls->GetClassName()) ctx.SetMatchData(cls->GetClassName());
}

int ZOT_RuleCategoryMatcher::Match(ZOT_RuleContext& ctx) const {
    const ZOT_ClsClass* cls = ClassOf(*m_module, ctx);
    const bool in = cls && std::binary_search(m_classes.begin(), m_classes.end(), cls, std::less<>{});
    // A null class makes this false for EQ and true for NE; in the latter case SetMatchData leaves
    // the match data unset.
    if (in != (m_op == ZOT_OP_EQ)) return NO;
    SetMatchData(cls, ctx);
    return YES;
}
