// ZOT_SearchRuleExt: the extension rule (type 6) — one extension or several separated by blanks.
#pragma once

#include "libqel/model/ZOT_SearchRuleText.h"

#include <string>
#include <string_view>

// The text stays as given ("doc TXT"); the extensions are found by splitting it at blanks and tabs.
// At most MAX_TOKENS extensions are accepted: IsValid refuses more rather than ignoring the rest.
class ZOT_SearchRuleExt : public ZOT_SearchRuleText {
public:
    static constexpr uint32_t MAX_TOKENS = 8;

    explicit ZOT_SearchRuleExt(uint32_t ruleType = ZOT_RULE_EXT, QEL_ConfigUser* userOptions = nullptr)
        : ZOT_SearchRuleText(ruleType, userOptions) {}

    [[nodiscard]] ZOT_SearchRule* Clone() const override;

    [[nodiscard]] const char* GetExtData() const { return m_value; }
    int SetExtData(const char* text) { return SetValue(text); }

    // Extensions found in the text (all of them, also beyond MAX_TOKENS).
    [[nodiscard]] uint32_t GetTokenCount() const;
    // The extension at a position, empty beyond the count.
    [[nodiscard]] std::string_view GetToken(uint32_t index) const;

    int ValidateValue(std::string* why) const override;

    // The category filters' reading of the text: a copy with a-z in upper case, cut at blanks, tabs
    // and line breaks into at most MAX_TOKENS words; the last word keeps whatever follows it unsplit.
    // Run after SetExtData (a later SetExtData is not seen until the next split). 1.
    int SplitExtData();
    [[nodiscard]] uint32_t GetSplitCount() const { return m_splitCount; }
    // A word of the last split; null beyond the count.
    [[nodiscard]] const char* GetSplitToken(uint32_t index) const {
        return index < m_splitCount ? m_splitData.c_str() + m_splitStart[index] : nullptr;
    }

protected:
    ZOT_SearchRuleExt(const ZOT_SearchRuleExt& other) = default;

private:
    std::string m_splitData;                // the split copy, words ended by NULs
    uint32_t m_splitStart[MAX_TOKENS] = {}; // offsets into it (offsets, so a copy of the rule stays right)
    uint32_t m_splitCount = 0;
};
