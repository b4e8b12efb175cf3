// ZOT_RuleError: error codes of rule evaluation and their texts.
#pragma once

#include <cstdint>

// Evaluation fails (DoProcess returns 0, Evaluate reports no match) with one of these codes, or with an
// errno value when a file could not be read (EACCES, ENOENT, EIO, ...). Callers count such a file as not
// matched; a failure is never reported as a plain "no match".
enum : uint32_t {
    ZOT_RULE_ERR_INVALID_RULE = 0x52010002,  // the rule cannot be used: IsValid refuses it (message logged)
    ZOT_RULE_ERR_MATCH_LIMIT = 0x52010003,   // a regular expression hit its match limit
    ZOT_RULE_ERR_REGEX = 0x52010004,         // a regular expression failed otherwise while matching
    ZOT_RULE_ERR_STOPPED = 0x52010005,       // the stop event was set during a file read
    ZOT_RULE_ERR_NOT_AVAILABLE = 0x52010006, // the rule needs a component that is not available
    ZOT_RULE_ERR_NO_MEMORY = 0x52010007,
    ZOT_RULE_ERR_NO_TASK = 0x52010008, // no file task was given
    // a regular expression match could run longer than the content rule follows one
    ZOT_RULE_ERR_MATCH_TOO_LONG = 0x52010009,
};

// A short text for a code of the table above or an errno value ("Permission denied").
const char* ZOT_GetRuleErrorText(uint32_t code);
