// QEL_SearchVocabulary: the word tables of search commands in XML files — units, attributes, hash kinds,
// report formats, trigger modes and input kinds — each kept once and used both ways.
#pragma once

#include <cstdint>
#include <string>

// One word of a vocabulary and its code.
struct tagQEL_WORD {
    uint32_t code;
    const char* word;
};

// A vocabulary: its words in writing order.
struct tagQEL_VOCABULARY {
    const tagQEL_WORD* words;
    uint32_t count;
};

// Size units of size rules: code = shift in bits / 10 ("KBytes" = 1: 1024 bytes).
extern const tagQEL_VOCABULARY QEL_SIZE_UNITS;
// Time units of time rules, code = unit: Days 0, Weeks 1, Months 2, Years 3.
extern const tagQEL_VOCABULARY QEL_TIME_UNITS;
// Days per time unit (months count 30 days, years 365), indexed by unit code.
inline constexpr uint32_t QEL_DAYS_PER_TIME_UNIT[4] = {1, 7, 30, 365};
// File attribute words and their bits.
extern const tagQEL_VOCABULARY QEL_FILE_ATTRIBUTES;
// Hash kinds of hash rules: 0 SHA-256, 1 SHA-1, 2 MD5.
extern const tagQEL_VOCABULARY QEL_HASH_KINDS;
// Hex digits of a digest per hash kind.
inline constexpr uint32_t QEL_HASH_HEX_LENGTH[3] = {64, 40, 32};
// Report format words (the native report file is "QVR", Excel "XLS"): the codes of report formats.
extern const tagQEL_VOCABULARY QEL_REPORT_FORMATS;
// What an action's trigger measures: result count, result space in bytes, KB, MB, GB.
extern const tagQEL_VOCABULARY QEL_TRIGGER_MODES;
// Trigger comparisons of actions: 0 greater than, 1 less than, 2 equal.
extern const tagQEL_VOCABULARY QEL_TRIGGER_OPERATORS;
// Input kinds of commands: 0 a directory, 1 a file; their XML element names.
extern const tagQEL_VOCABULARY QEL_INPUT_KINDS;

// The word of a code, or null when the vocabulary has none.
const char* QEL_GetWord(const tagQEL_VOCABULARY& vocabulary, uint32_t code);
// The code of a word (exact, case-sensitive); 0 when unknown.
int QEL_FindWord(const tagQEL_VOCABULARY& vocabulary, const char* word, uint32_t* code);

// Value texts of the XML form.
// "Word(a)" or "Word(a...b)": the word, and the inner text split at the first "..." (second empty and
// *range 0 without one). Blanks around the whole text are ignored. 0 when the shape is wrong.
int QEL_SplitUnitText(const char* text, std::string* word, std::string* first, std::string* second,
                      int* range);
// "a" or "a...b" with blanks around the whole text ignored.
void QEL_SplitRangeText(const char* text, std::string* first, std::string* second, int* range);
// Strict unsigned decimal with optional surrounding blanks; 0 when not a number or out of range.
int QEL_ParseDecimal(const std::string& text, uint64_t max, uint64_t* value);
