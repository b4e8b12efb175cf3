// ZOT_RuleExifMatcher: the value of one EXIF tag of an image file compared with a tag value rule.
#pragma once

#include "libqel/rules/ZOT_RuleMatcher.h"
#include "libqel/rules/ZOT_RuleTextMatcher.h"

#include <string>

// The tag is found by its EXIF name in any directory of the file's EXIF data (letter case ignored). Its
// value is compared as text by the text operators (as ZOT_RuleTextMatcher does), and as a number by LT,
// GT, LE and GE (rationals as their quotient). A file without EXIF data or without the tag has an empty
// value: EMPTY holds for it, the number operators do not.
class ZOT_RuleExifMatcher : public ZOT_RuleMatcher {
public:
    static std::unique_ptr<ZOT_RuleMatcher> Create(uint32_t op, const char* tag, const char* value,
                                                   std::string* why, uint32_t* error);

    int Match(ZOT_RuleContext& ctx) const override;

private:
    ZOT_RuleExifMatcher(uint32_t op, const char* tag) : ZOT_RuleMatcher(COST_EXIF), m_op(op), m_tag(tag) {}

    uint32_t m_op;
    std::string m_tag;
    double m_number = 0;                         // LT, GT, LE, GE
    std::unique_ptr<ZOT_RuleTextMatcher> m_text; // the text operators
};
