/*
 * Runs ParseParams on a table of command-line word lists and compares both its result and the
 * complete ordered list of fields it leaves in the config object.
 */
#include "trovsrc/window/ZOT_ParseParams.h"
#include "libkor/base/ZOT_ConfigObj.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace parse_params_test {

struct Case {
    const char* name;
    std::vector<std::string> words; // after the program path
    // A 0 does not empty the list: "-k v - w" fails at the lone dash, yet k=v, read before it,
    // stays.
    int result;
    std::vector<std::pair<std::string, std::string>> fields; // in order; nothing else present
};

// Runs the parse on the words and answers the fields found, in order.
std::vector<std::pair<std::string, std::string>> Parse(const std::vector<std::string>& words, int* result) {
    // Stands in for argv[0], so the words of a case start at argv[1].
    std::vector<std::string> storage = {"trovsrc"};
    storage.insert(storage.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // Pointers are taken only after storage has its final size, since a later insert could move
    // the strings and leave argv dangling.
    for (std::string& word : storage)
        argv.push_back(word.data());
    ZOT_ConfigObj params("Params");
    *result = ParseParams(&params, static_cast<int>(argv.size()), argv.data());
    std::vector<std::pair<std::string, std::string>> fields;
    // A null value is read as "", so the table cannot tell a missing value from an empty one.
    for (ZOT_Field* field = params.GetHead(); field; field = field->GetNext())
        fields.emplace_back(field->GetName(), field->GetValue() ? field->GetValue() : "");
    return fields;
}

TEST(ParseParams, WordsBecomeKeysAndValuesByTheTable) {
    const std::string longValue(5000, 'v');
    const Case cases[] = {
        {"values joined, key without value", {"-a", "x", "y", "-b"}, 1, {{"a", "x y"}, {"b", ""}}},
        {"value before any key stops at once", {"x", "-a", "1"}, 0, {}},
        {"a repeated key appends", {"-a", "1", "-a", "2"}, 1, {{"a", "1 2"}}},
        {"a lone dash cannot be a key", {"-k", "v", "-", "w"}, 0, {{"k", "v"}}},
        {"a long value is kept whole", {"-vdr", longValue, "-x"}, 1, {{"vdr", longValue}, {"x", ""}}},
        {"a long joined value is kept whole", {"-a", "x", longValue}, 1, {{"a", "x " + longValue}}},
        {"no words", {}, 1, {}},
        {"conf_name without value is empty", {"-conf_name"}, 1, {{"conf_name", ""}}},
    };
    for (const Case& c : cases) {
        int result = -1;
        auto fields = Parse(c.words, &result);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(fields, c.fields) << c.name;
    }
}

} // namespace parse_params_test
