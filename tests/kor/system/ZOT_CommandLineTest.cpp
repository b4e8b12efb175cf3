#include "libkor/system/ZOT_CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Words = std::vector<std::string>;

TEST(ZOT_CommandLine, SplittingTable) {
    struct Case {
        const char* line;
        Words words;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog \t a\r\n b  ", {"prog", "a", "b"}},
        {"", {}},
        {"   ", {}},
        {"prog \"a b\" c", {"prog", "a b", "c"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}}, // quotes inside a word
        {"prog \"\" x", {"prog", "", "x"}},    // empty argument
        {"prog \"\"", {"prog", ""}},
        {"prog \"say \"\"hi\"\"\"", {"prog", "say \"hi\""}},       // "" inside quotes is a quote
        {"prog a\\\"b", {"prog", "a\"b"}},                         // \" is a literal quote
        {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},                 // \\" : one backslash, quote opens
        {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},                   // \\\" : backslash and quote
        {"prog C:\\dir\\file.txt", {"prog", "C:\\dir\\file.txt"}}, // lone backslashes stay
        {"prog \"C:\\dir with space\\\\\"", {"prog", "C:\\dir with space\\"}},
        {"prog \"unterminated arg", {"prog", "unterminated arg"}},
        {"echo $HOME;ls|wc>out 'q' *", {"echo", "$HOME;ls|wc>out", "q", "*"}}, // no shell meaning
        {"/usr/bin/x --opt=\"v 1\"", {"/usr/bin/x", "--opt=v 1"}},
        // Single quotes group as in a shell: everything up to the next one is literal.
        {"sh -c 'echo hi > /tmp/x'", {"sh", "-c", "echo hi > /tmp/x"}},
        {"grep 'a \"b\" \\c' f", {"grep", "a \"b\" \\c", "f"}},
        {"p 'a b'c' d'", {"p", "a bc d"}},
        {"p '' x", {"p", "", "x"}},
        {"p 'a'\\''b'", {"p", "a'b"}},              // \' outside quotes is a literal apostrophe
        {"p a\\\\'b c'", {"p", "a\\b c"}},         // \\' : one backslash, the quote opens
        {"p \"it's\" x", {"p", "it's", "x"}},          // inside double quotes it is a letter
        {"p \"a\\'b\"", {"p", "a\\'b"}},             // ... and backslashes before it stay
        {"echo don't stop", {"echo", "don't", "stop"}}, // an apostrophe without a partner
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZOT_SplitCommandLine(c.line), c.words) << c.line;
}

TEST(ZOT_CommandLine, UnpairedQuotesAreNamed) {
    struct Case {
        const char* line;
        const char* fault; // "" when every quote pairs
    } cases[] = {
        {"prog 'a b' \"c d\"", ""},
        {"p \"it's\" a\\'b", ""}, // inside double quotes, or escaped: a letter
        {"p 'say \"hi'", ""},     // a double quote inside single quotes is a letter
        {"p a\\\"b", ""},
        {"prog don't 'a b'", "the ' at character 16 has no closing '"},
        {"echo don't stop", "the ' at character 9 has no closing '"},
        {"prog \"open", "the \" at character 6 has no closing \""},
        {"prog \"a\" \"b c", "the \" at character 10 has no closing \""},
        {"p \"a \"\" b", "the \" at character 3 has no closing \""}, // "" inside quotes is a letter
    };
    for (const Case& c : cases) {
        const std::string fault = ZOT_FindUnpairedQuote(c.line);
        if (!*c.fault)
            EXPECT_EQ(fault, "") << c.line;
        else
            EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << c.line << " -> " << fault;
    }
}

TEST(ZOT_CommandLine, QuotingRoundTrips) {
    const Words args[] = {
        {"prog", "plain", "with space", ""},
        {"p", "quote\"inside", "trailing\\", "trail space\\", "\\\\server\\share"},
        {"p", "\\\"", "a\\\\\"b", "tab\there", "new\nline"},
        {"p", "x\x01y", "\xFF\xFE"},
        {"p", "it's", "'quoted'", "a\\'b", "\\'"},
    };
    for (const Words& a : args)
        EXPECT_EQ(ZOT_SplitCommandLine(ZOT_JoinCommandLine(a)), a) << ZOT_JoinCommandLine(a);
    EXPECT_EQ(ZOT_QuoteArgument("simple"), "simple");
    EXPECT_EQ(ZOT_QuoteArgument(""), "\"\"");
    EXPECT_EQ(ZOT_QuoteArgument("a b\\"), "\"a b\\\\\"");
}
