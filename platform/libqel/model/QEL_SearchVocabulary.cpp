/*
 * Holds the word tables and the parsers for value texts. Each table is a constant array wrapped
 * into a tagQEL_VOCABULARY, which QEL_GetWord searches by code and QEL_FindWord by word, so
 * reading and writing cannot drift apart. The parsers work in stages: QEL_SplitUnitText and
 * QEL_SplitRangeText cut a text into its parts without judging them, and QEL_ParseDecimal turns
 * such a part into a number.
 */
#include "libqel/model/QEL_SearchVocabulary.h"

#include "libqel/model/QEL_SearchXmlNames.h"

#include <cstring>

namespace {

constexpr tagQEL_WORD SIZE_UNITS[] = {{0, "Bytes"}, {1, "KBytes"}, {2, "MBytes"}, {3, "GBytes"}};
constexpr tagQEL_WORD TIME_UNITS[] = {{0, "Days"}, {1, "Weeks"}, {2, "Months"}, {3, "Years"}};
// Each code is a single bit, so codes can be combined into a mask; a lookup takes one bit at a
// time and finds no word for a combination.
constexpr tagQEL_WORD FILE_ATTRIBUTES[] = {
    {1, "Read-Only"},        {2, "Hidden"},        {4, "System"},      {16, "Directory"},
    {32, "Archive"},         {128, "Normal"},      {256, "Temporary"}, {512, "Sparse-File"},
    {1024, "Reparse-Point"}, {2048, "Compressed"}, {4096, "Offline"},  {16384, "Encrypted"},
};
constexpr tagQEL_WORD HASH_KINDS[] = {{0, "SHA-256"}, {1, "SHA-1"}, {2, "MD5"}};
// The codes have gaps (6, 9, 14), so they are no array index; this is why QEL_GetWord compares
// codes.
constexpr tagQEL_WORD REPORT_FORMATS[] = {{0, "HTML"}, {1, "TEXT"}, {2, "CSV"}, {3, "QVR"},  {4, "SQL"},
                                          {5, "XML"},  {6, "PDF"},  {9, "XLS"}, {14, "JSON"}};
constexpr tagQEL_WORD TRIGGER_MODES[] = {
    {0, "Results"}, {1, "Bytes"}, {2, "KBytes"}, {3, "MBytes"}, {4, "GBytes"}};
constexpr tagQEL_WORD TRIGGER_OPERATORS[] = {{0, "GT"}, {1, "LT"}, {2, "EQ"}};
constexpr tagQEL_WORD INPUT_KINDS[] = {{0, QEL_XML_DIRECTORY}, {1, QEL_XML_FILE}};

// Takes the word count from the array type, so a word added to a table is counted without further
// change. The result points into the array, which must outlive it.
template <size_t N> constexpr tagQEL_VOCABULARY Vocabulary(const tagQEL_WORD (&words)[N]) {
    return {words, static_cast<uint32_t>(N)};
}

// Returns a pointer into text and the length without the blanks at both ends. Nothing is written,
// so trailing blanks still follow the result and callers must go by the length, not the
// terminator.
const char* Trim(const char* text, size_t* length) {
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    size_t len = strlen(text);
    while (len > 0 &&
           (text[len - 1] == ' ' || text[len - 1] == '\t' || text[len - 1] == '\r' || text[len - 1] == '\n'))
        --len;
    *length = len;
    return text;
}

} // namespace

// These initialisers are constant expressions, so the vocabularies are ready before any dynamic
// initialisation runs and other static objects may use them.
const tagQEL_VOCABULARY QEL_SIZE_UNITS = Vocabulary(SIZE_UNITS);
const tagQEL_VOCABULARY QEL_TIME_UNITS = Vocabulary(TIME_UNITS);
const tagQEL_VOCABULARY QEL_FILE_ATTRIBUTES = Vocabulary(FILE_ATTRIBUTES);
const tagQEL_VOCABULARY QEL_HASH_KINDS = Vocabulary(HASH_KINDS);
const tagQEL_VOCABULARY QEL_REPORT_FORMATS = Vocabulary(REPORT_FORMATS);
const tagQEL_VOCABULARY QEL_TRIGGER_MODES = Vocabulary(TRIGGER_MODES);
const tagQEL_VOCABULARY QEL_TRIGGER_OPERATORS = Vocabulary(TRIGGER_OPERATORS);
const tagQEL_VOCABULARY QEL_INPUT_KINDS = Vocabulary(INPUT_KINDS);

const char* QEL_GetWord(const tagQEL_VOCABULARY& vocabulary, uint32_t code) {
    for (uint32_t i = 0; i < vocabulary.count; ++i)
        if (vocabulary.words[i].code == code) return vocabulary.words[i].word;
    return nullptr;
}

// Pass a null code to test merely whether the word exists. On a miss *code is unchanged.
int QEL_FindWord(const tagQEL_VOCABULARY& vocabulary, const char* word, uint32_t* code) {
    if (!word) return 0;
    for (uint32_t i = 0; i < vocabulary.count; ++i)
        if (strcmp(vocabulary.words[i].word, word) == 0) {
            if (code) *code = vocabulary.words[i].code;
            return 1;
        }
    return 0;
}

// "KBytes(1...5)" gives the word "KBytes", first "1", second "5" and *range 1; "KBytes(1)" gives
// first "1" and *range 0. Whether the word is known and the parts are numbers is left to the
// caller. When the shape is wrong, none of the outputs is touched.
int QEL_SplitUnitText(const char* text, std::string* word, std::string* first, std::string* second,
                      int* range) {
    size_t len = 0;
    const char* p = Trim(text ? text : "", &len);
    // The search is limited to the trimmed length. The first '(' ends the word and the last
    // character must be the ')', so further parentheses between them stay in the inner text.
    const char* open = static_cast<const char*>(memchr(p, '(', len));
    if (!open || len < 2 || p[len - 1] != ')') return 0;
    word->assign(p, static_cast<size_t>(open - p));
    // Blanks inside the parentheses are kept; QEL_ParseDecimal skips them later.
    std::string inner(open + 1, p + len - 1);
    size_t dots = inner.find("...");
    if (dots == std::string::npos) {
        *first = inner;
        second->clear();
        *range = 0;
    } else {
        *first = inner.substr(0, dots);
        *second = inner.substr(dots + 3);
        *range = 1;
    }
    return 1;
}

// Has no failing case: null or blank text gives two empty parts and *range 0. "10...20" gives "10"
// and "20"; a further "..." stays in the second part.
void QEL_SplitRangeText(const char* text, std::string* first, std::string* second, int* range) {
    size_t len = 0;
    const char* p = Trim(text ? text : "", &len);
    std::string all(p, len);
    size_t dots = all.find("...");
    if (dots == std::string::npos) {
        *first = all;
        second->clear();
        *range = 0;
    } else {
        *first = all.substr(0, dots);
        *second = all.substr(dots + 3);
        *range = 1;
    }
}

int QEL_ParseDecimal(const std::string& text, uint64_t max, uint64_t* value) {
    size_t len = 0;
    const char* p = Trim(text.c_str(), &len);
    // The largest 64-bit number, 18446744073709551615, has 20 digits. Leading zeros count towards
    // that length too. Blank text is refused and not read as 0.
    if (len == 0 || len > 20) return 0;
    uint64_t result = 0;
    for (size_t i = 0; i < len; ++i) {
        if (p[i] < '0' || p[i] > '9') return 0;
        uint64_t digit = static_cast<uint64_t>(p[i] - '0');
        if (result > (max - digit) / 10) return 0;
        result = result * 10 + digit;
    }
    *value = result;
    return 1;
}
