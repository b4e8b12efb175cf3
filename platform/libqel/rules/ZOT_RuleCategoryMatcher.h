// ZOT_RuleCategoryMatcher: the file category rule — is the file in a category of a classification plug-in?
#pragma once

#include "libqel/rules/ZOT_RuleMatcher.h"

#include <memory>
#include <string>
#include <vector>

class QEL_ConfigUser;
class ZOT_ClsClass;
class ZOT_ClsModule;
class ZOT_SearchRuleCategory;

// The plug-in is loaded once (shared through ZOT_ClsPluginRegistry) and the category is resolved to its
// classes when the rule is prepared; matching is then one classification of the file (mostly one
// extension lookup) and a look into that short class list. EQ holds when the file's class is one of
// them, NE when it is not (a file no class claims is in no category).
class ZOT_RuleCategoryMatcher : public ZOT_RuleMatcher {
public:
    ZOT_RuleCategoryMatcher(uint32_t op, std::shared_ptr<const ZOT_ClsModule> module,
                            std::vector<const ZOT_ClsClass*> classes);

    int Match(ZOT_RuleContext& ctx) const override;

    // The class the plug-in gives the context's file, or null.
    static const ZOT_ClsClass* ClassOf(const ZOT_ClsModule& module, ZOT_RuleContext& ctx);
    // The match data of a file of that class when the rule holds: the class's name, else nothing.
    static void SetMatchData(const ZOT_ClsClass* cls, ZOT_RuleContext& ctx);

    [[nodiscard]] uint32_t GetOp() const { return m_op; }
    [[nodiscard]] const std::shared_ptr<const ZOT_ClsModule>& GetModule() const { return m_module; }
    // Sorted, without repeats.
    [[nodiscard]] const std::vector<const ZOT_ClsClass*>& GetClasses() const { return m_classes; }

    // The rule's plug-in and the classes of its category. The category is the class named by the rule
    // (inside its group when one is named), else every class of the group (a full name "Top/Child" or a
    // top-level name) and below it, else a class or group called by the display name. 0 with the reason
    // and ZOT_RULE_ERR_NOT_AVAILABLE when the plug-in cannot be loaded, ZOT_RULE_ERR_INVALID_RULE when it
    // has no such category.
    static int Resolve(const ZOT_SearchRuleCategory* rule, QEL_ConfigUser* userOptions,
                       std::shared_ptr<const ZOT_ClsModule>* module,
                       std::vector<const ZOT_ClsClass*>* classes, std::string* why, uint32_t* error);

    // The facts the plug-in's rule classes read (ZOT_ClsModule::GetRuleFileInfoFlags); 0 when the
    // plug-in cannot be loaded.
    static uint32_t GetPluginFileInfoFlags(const ZOT_SearchRuleCategory* rule);

    static std::unique_ptr<ZOT_RuleMatcher> Create(const ZOT_SearchRuleCategory* rule, uint32_t op,
                                                   QEL_ConfigUser* userOptions, std::string* why,
                                                   uint32_t* error);

private:
    uint32_t m_op;
    std::shared_ptr<const ZOT_ClsModule> m_module;
    std::vector<const ZOT_ClsClass*> m_classes;
};
