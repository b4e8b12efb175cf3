// ZOT_WebNumbers: the one check of the ids, modes and page numbers that addresses and forms carry — a
// whole number in its range, or a refusal that names the field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class ZOT_ConfigObj;

class ZOT_WebNumbers {
public:
    // The largest id: 0xFFFFFFFF stands for "no id" and is never one.
    static constexpr uint32_t MAX_ID = 0xFFFFFFFE;

    // Decimal digits only (no sign, no blank, at most 10 of them), from low to high. false for anything
    // else, the empty text included; *value is written only on success.
    static bool Parse(std::string_view text, uint32_t low, uint32_t high, uint32_t* value);
    // "<field> must be a whole number from <low> to <high>."
    static std::string RangeText(const char* field, uint32_t low, uint32_t high);

    // The numbers of a request the router knows by name, checked before any page reads them: those of the
    // address (urlParams) and, for a POST, those of the form (postData, may be null). Every value must
    // be a whole number in its field's range; the first that is not makes *refusal the text that names
    // it and its value, and the result false. "rid" names a rule (dotted ids) on the rule pages and is
    // left to them there.
    static bool CheckRequest(const std::string& route, const ZOT_ConfigObj* urlParams,
                             const ZOT_ConfigObj* postData, std::string* refusal);
};
