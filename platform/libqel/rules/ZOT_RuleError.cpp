/*
 * Gives the text to show for an error code of rule evaluation: first the fixed codes, then errno
 * values, then a general text, so the result is never null.
 */
#include "libqel/rules/ZOT_RuleError.h"

#include "libqel/model/ZOT_SearchRule.h"

#include <cstring>

const char* ZOT_GetRuleErrorText(uint32_t code) {
    switch (code) {
    case 0:
        return "No error";
    case ZOT_RULE_ERR_NOT_IMPLEMENTED:
        return "Rule evaluation is not available";
    case ZOT_RULE_ERR_INVALID_RULE:
        return "The search rules cannot be used";
    case ZOT_RULE_ERR_MATCH_LIMIT:
        return "Regular expression match limit exceeded";
    case ZOT_RULE_ERR_REGEX:
        return "Regular expression matching failed";
    case ZOT_RULE_ERR_STOPPED:
        return "Rule evaluation stopped";
    case ZOT_RULE_ERR_NOT_AVAILABLE:
        return "The rule type is not available";
    case ZOT_RULE_ERR_NO_MEMORY:
        return "Out of memory";
    case ZOT_RULE_ERR_NO_TASK:
        return "No file to evaluate";
    // The 16 MiB named here is MAX_MATCH_BYTES of the content matcher; change both together.
    case ZOT_RULE_ERR_MATCH_TOO_LONG:
        return "Not wholly searched: a regular expression match could run longer than 16 MiB";
    default:
        break;
    }
    if (code < 4096) { // errno values of file reads
        // strerrordesc_np returns null for a number it does not know, which then gets the general
        // text.
        const char* text = strerrordesc_np(static_cast<int>(code));
        if (text) return text;
    }
    return "Unknown rule evaluation error";
}
