// tagZOT_SEARCH_RESULT: what rule evaluation says about one file — match or not, and on request the
// rule that decided and the data it matched.
#pragma once

#include <cstdint>

// Match word values. Callers start the word at UNDECIDED; DoProcess sets YES or NO when it succeeds.
enum : uint32_t {
    ZOT_MATCH_NO = 0,
    ZOT_MATCH_YES = 1,
    ZOT_MATCH_UNDECIDED = 2,
};

// Evaluation flags (DoProcess / Evaluate): the same bits as a command's search flags.
enum : uint32_t {
    ZOT_EVAL_MATCHING_RULE = 0x4, // fill in ruleId and ruleType of a match
    ZOT_EVAL_MATCHING_DATA = 0x8, // fill in matchData of a match
};

struct tagZOT_SEARCH_RESULT {
    uint32_t matchWord = ZOT_MATCH_UNDECIDED;
    // The rule that decided a match: a leaf rule that matched, or the list itself when the list matched
    // because none (NOR) or not all (NOT) of its rules matched. 0xFFFFFFFF and "" when not asked for.
    uint32_t ruleType = 0xFFFFFFFF;
    char ruleId[260] = {};    // full id of that rule ("0.2.1")
    char matchData[260] = {}; // what it matched: the name, the size, "offset 4096", ...
};
