// ZOT_RuleRegex: one regular expression of a rule — compiled once per search (PCRE2, caseless, JIT) and
// matched under a match limit, on names or on file content read in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

struct pcre2_real_code_8;
struct pcre2_real_match_context_8;

// Names are matched as UTF-8 characters (letter case ignored for every script) when they are valid
// UTF-8, and byte by byte (letter case ignored for ASCII) when they are not, so a name in another
// encoding still matches "^bad.*name$". Content is matched byte by byte with ^ and $ at line ends,
// since files hold any bytes.
// A hostile pattern cannot stall a search: every match runs under a match limit and a heap limit and
// fails with ZOT_RULE_ERR_MATCH_LIMIT when it reaches them. Match is const and thread-safe: match data
// and the JIT stack are per thread.
class ZOT_RuleRegex {
public:
    enum Mode : uint32_t {
        NAMES = 0,
        CONTENT = 1,
        // Content as UTF-8 text: characters (letter case ignored for every script, as in names), bytes
        // that are not well-formed UTF-8 matching nothing. The caseless text rule's form for texts
        // beyond ASCII.
        CONTENT_TEXT = 2,
    };
    // Limits of one Match call (PCRE2 match limit: backtracking steps; heap limit in KiB).
    static constexpr uint32_t NAME_MATCH_LIMIT = 1000000;
    static constexpr uint32_t CONTENT_MATCH_LIMIT = 10000000;
    static constexpr uint32_t HEAP_LIMIT_KB = 65536;

    enum : int {
        ERROR = -1,
        NO_MATCH = 0,
        MATCH = 1,
        PARTIAL = 2,
    };

    ZOT_RuleRegex() = default;
    ~ZOT_RuleRegex();
    ZOT_RuleRegex(const ZOT_RuleRegex&) = delete;
    ZOT_RuleRegex& operator=(const ZOT_RuleRegex&) = delete;

    // Called once per object. 0 with the compiler's reason in *why ("missing closing parenthesis at
    // offset 3").
    int Compile(const char* pattern, size_t length, Mode mode, std::string* why);
    [[nodiscard]] bool IsCompiled() const { return m_code != nullptr; }
    [[nodiscard]] const std::string& GetPattern() const { return m_pattern; }

    // Searches subject[startOffset, length); bytes before startOffset are context for lookbehind and
    // line anchors. With partial set the subject may go on (a piece of a file): an attempt that runs
    // into the end gives PARTIAL and *start where it began. MATCH gives *start and *end. ERROR sets
    // *error (ZOT_RULE_ERR_MATCH_LIMIT, ZOT_RULE_ERR_REGEX).
    int Match(const char* subject, size_t length, size_t startOffset, bool partial, size_t* start,
              size_t* end, uint32_t* error) const;
    // Convenience: 1 match, 0 none, -1 error.
    int Search(const char* subject, size_t length, uint32_t* error) const {
        size_t s = 0, e = 0;
        int rc = Match(subject, length, 0, false, &s, &e, error);
        return rc == MATCH ? 1 : rc == ERROR ? -1 : 0;
    }

    // Bytes before the start of a match that lookbehind assertions may inspect.
    [[nodiscard]] uint32_t GetMaxLookbehind() const { return m_maxLookbehind; }

private:
    pcre2_real_code_8* m_code = nullptr;
    pcre2_real_code_8* m_byteCode = nullptr; // names that are not valid UTF-8 (null: none compiles)
    mutable std::once_flag m_byteJitOnce;    // such names are rare: their code is JIT-compiled on first use
    mutable bool m_byteJit = false;
    pcre2_real_match_context_8* m_context = nullptr;
    std::string m_pattern;
    uint32_t m_maxLookbehind = 0;
    bool m_jit = false;
    bool m_jitPartial = false;
};
