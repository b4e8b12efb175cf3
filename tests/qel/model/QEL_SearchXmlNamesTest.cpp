/*
 * Pins down the words that search command files are written in. The element and attribute table is
 * compared with a fixed list of identifiers and names, then checked for spelling style and for
 * names that serve two purposes. The rule catalogue is tied to that table from both sides: known
 * element names must find their rule type, and each catalogue name must be in the table. The last
 * test looks words up by code and codes by word in the vocabulary tables.
 */
#include "libqel/model/QEL_SearchXmlNames.h"
#include "libqel/model/QEL_SearchVocabulary.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

TEST(QEL_SearchXmlNames, TestCommandFileVocabularyIsKeptExactly) {
    // Every element and attribute the product's test command files write, with the meaning it has here.
    const std::map<std::string, const char*> expected = {
        {"SEARCH", "search"},
        {"DIRECTORIES", "directories"},
        {"DIRECTORY", "directory"},
        {"MAX_RESULT", "max-result"},
        {"SEARCH_MODE", "search-mode"},
        {"RULES", "rules"},
        {"RULE_EXTENSION", "extension"},
        {"RULE_NAME", "name"},
        {"RULE_CATEGORY", "category"},
        {"PLUGIN", "plugin"},
        {"GROUP", "group"},
        {"DISPLAY", "display"},
        {"RULE_SIZE", "size"},
        {"RULE_CTIME", "ctime"},
        {"RULE_MTIME", "mtime"},
        {"RULE_CDATE", "cdate"},
        {"RULE_MDATE", "mdate"},
        {"ACTIONS", "actions"},
        {"ACTION", "action"},
        {"ATTR_NAME", "name"},
        {"ATTR_LOGIC", "logic"},
        {"ATTR_OP", "op"},
        {"ATTR_ENABLE", "enable"},
        {"ATTR_TRIGGER", "trigger"},
        {"ATTR_TYPE", "type"},
    };
    std::map<std::string, std::string> table;
    // emplace reports false for a key already present, so an identifier listed twice fails here
    // instead of silently keeping its first name.
    for (const tagQEL_XML_NAME& entry : QEL_SEARCH_XML_TABLE)
        EXPECT_TRUE(table.emplace(entry.identifier, entry.name).second) << entry.identifier;
    // Checked in one direction: the table may hold more names than this list, but none of these
    // may change. A missing identifier reads as an empty string through operator[] and so fails
    // the comparison.
    for (const auto& [identifier, name] : expected)
        EXPECT_EQ(name, table[identifier]) << identifier;
    // The rule elements the test files name lead to the rule types they mean.
    const std::pair<const char*, uint32_t> rules[] = {
        {"extension", ZOT_RULE_EXT}, {"name", ZOT_RULE_NAME},   {"category", ZOT_RULE_CATEGORY},
        {"size", ZOT_RULE_SIZE},     {"ctime", ZOT_RULE_CTIME}, {"mtime", ZOT_RULE_MTIME},
        {"cdate", ZOT_RULE_CDATE},   {"mdate", ZOT_RULE_MDATE}};
    for (const auto& [element, type] : rules) {
        const tagZOT_SEARCH_RULE_FACTORY* entry = ZOT_SearchRuleFactory::FindXmlName(element);
        ASSERT_NE(nullptr, entry) << element;
        EXPECT_EQ(type, entry->ruleType) << element;
    }
}

TEST(QEL_SearchXmlNames, NamesFollowOneStyle) {
    // Lower case words joined by single '-'; an element name is used for one thing only, apart from
    // "directory" (an input, an excluded directory and, inside <rules>, the directory rule).
    std::map<std::string, std::set<std::string>> elements;
    for (const tagQEL_XML_NAME& entry : QEL_SEARCH_XML_TABLE) {
        const std::string name = entry.name;
        // Has to stop the test, because front() and back() below are undefined on an empty string.
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(name.front() != '-' && name.back() != '-' && name.find("--") == std::string::npos)
            << name;
        for (char c : name)
            EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '-') << name;
        // Attributes are left out since they may share a word with an element: RULE_NAME and
        // ATTR_NAME are both "name".
        if (strncmp(entry.identifier, "ATTR_", 5) != 0) elements[name].insert(entry.identifier);
    }
    // The sets hold identifiers, so "directory" must come from exactly two of them and any other
    // element name from one.
    for (const auto& [name, identifiers] : elements)
        EXPECT_EQ(name == "directory" ? 2u : 1u, identifiers.size()) << name;
    // Every element name of the rule catalogue is in the table.
    uint32_t count = 0;
    const tagZOT_SEARCH_RULE_FACTORY* catalog = ZOT_SearchRuleFactory::GetCatalog(&count);
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(1u, elements.count(catalog[i].xmlName)) << catalog[i].xmlName;
}

TEST(QEL_SearchXmlNames, WordTablesReadBothWays) {
    const tagQEL_VOCABULARY* tables[] = {&QEL_SIZE_UNITS,        &QEL_TIME_UNITS,     &QEL_FILE_ATTRIBUTES,
                                         &QEL_HASH_KINDS,        &QEL_REPORT_FORMATS, &QEL_TRIGGER_MODES,
                                         &QEL_TRIGGER_OPERATORS, &QEL_INPUT_KINDS};
    for (const tagQEL_VOCABULARY* table : tables)
        for (uint32_t i = 0; i < table->count; ++i) {
            // Starts at a value that shows up as a wrong code if the lookup reports success
            // without storing one.
            uint32_t code = 0xFFFFFFFF;
            // Going from word to code and back to the same word works only while no two words of a
            // table share a code, so an alias would fail here.
            EXPECT_EQ(1, QEL_FindWord(*table, table->words[i].word, &code)) << table->words[i].word;
            EXPECT_EQ(table->words[i].code, code);
            EXPECT_STREQ(table->words[i].word, QEL_GetWord(*table, code));
        }
    // Report formats: every code of the product and nothing else.
    const std::map<uint32_t, const char*> formats = {{0, "HTML"}, {1, "TEXT"}, {2, "CSV"},
                                                     {3, "QVR"},  {4, "SQL"},  {5, "XML"},
                                                     {6, "PDF"},  {9, "XLS"},  {14, "JSON"}};
    // Runs past the last known code, 14, and through the gaps (7, 8 and 10 to 13), where no word
    // may be returned.
    for (uint32_t code = 0; code < 32; ++code) {
        auto it = formats.find(code);
        if (it == formats.end())
            EXPECT_EQ(nullptr, QEL_GetWord(QEL_REPORT_FORMATS, code)) << code;
        else
            EXPECT_STREQ(it->second, QEL_GetWord(QEL_REPORT_FORMATS, code));
    }
    // The rule texts write this unit as "KBytes"; the lower case form must not be found. A null
    // word is likewise reported as not found.
    EXPECT_EQ(0, QEL_FindWord(QEL_SIZE_UNITS, "kbytes", nullptr));
    EXPECT_EQ(0, QEL_FindWord(QEL_SIZE_UNITS, nullptr, nullptr));
}

} // namespace
