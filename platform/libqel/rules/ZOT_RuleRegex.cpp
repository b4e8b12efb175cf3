/*
 * Compiles one pattern with PCRE2 and runs it over names or pieces of file content under match,
 * depth and heap limits. Compile derives the options from the mode, tries the JIT and prepares the
 * match context; Match then picks character or byte code, JIT or interpreter for each subject.
 * Threads share the compiled code and the context, while match data and JIT stack come from a
 * thread-local scratch. Until Compile has succeeded, Match returns ERROR.
 */
#include "libqel/rules/ZOT_RuleRegex.h"

#include "libqel/rules/ZOT_RuleError.h"

// Must come before the include: it makes pcre2_compile and the other generic names stand for the
// 8-bit functions, whose types the header declares.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

// Match data (one pair is enough: only the whole match is used) and the JIT stack of a thread.
struct RegexScratch {
    pcre2_match_data* data = nullptr;
    pcre2_jit_stack* stack = nullptr;
    RegexScratch() {
        data = pcre2_match_data_create(1, nullptr);
        stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
    }
    ~RegexScratch() {
        pcre2_match_data_free(data);
        pcre2_jit_stack_free(stack);
    }
    RegexScratch(const RegexScratch&) = delete;
    RegexScratch& operator=(const RegexScratch&) = delete;
};

RegexScratch& Scratch() {
    thread_local RegexScratch scratch;
    return scratch;
}

// PCRE2 calls this on the matching thread, so one shared context still gives each thread its own
// stack. On null PCRE2 uses its built-in 32 KiB.
pcre2_jit_stack* JitStack(void*) {
    return Scratch().stack;
}

// Well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF); names are mostly
// ASCII, which is checked a word at a time.
bool IsValidUtf8(const unsigned char* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            uint64_t word;
            __builtin_memcpy(&word, s + i, 8);
            if (!(word & 0x8080808080808080ull)) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        // The lowest code point that needs this length; a smaller result is an overlong form. The
        // bytes C0 AF decode to 0x2F, below 0x80, and are refused.
        uint32_t min;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            min = 0x10000;
        } else {
            return false;
        }
        if (i + len > n) return false;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or
        // four bytes. E2 82 AC gives 2, then 0x82, then 0x20AC.
        uint32_t cp = c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

} // namespace

ZOT_RuleRegex::~ZOT_RuleRegex() {
    pcre2_match_context_free(m_context);
    pcre2_code_free(m_code);
    pcre2_code_free(m_byteCode);
}

int ZOT_RuleRegex::Compile(const char* pattern, size_t length, Mode mode, std::string* why) {
    pcre2_match_context_free(m_context);
    pcre2_code_free(m_code);
    pcre2_code_free(m_byteCode);
    m_context = nullptr;
    m_code = nullptr;
    m_byteCode = nullptr;
    m_pattern.assign(pattern ? pattern : "", pattern ? length : 0);

    // With PCRE2_UTF alone, ill-formed bytes in the subject would end the match with an error;
    // PCRE2_MATCH_INVALID_UTF lets the search go on around them.
    uint32_t options = PCRE2_CASELESS;
    if (mode == CONTENT)
        options |= PCRE2_MULTILINE;
    else
        options |= PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    int code = 0;
    PCRE2_SIZE offset = 0;
    m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(m_pattern.data()), m_pattern.size(), options, &code,
                           &offset, nullptr);
    if (!m_code) {
        PCRE2_UCHAR text[256];
        pcre2_get_error_message(code, text, sizeof(text));
        if (why)
            *why = std::string(reinterpret_cast<const char*>(text)) + " at offset " + std::to_string(offset);
        return 0;
    }
    if (mode == NAMES) {
        // The byte form of the pattern; some patterns (code points above 255) have none.
        m_byteCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(m_pattern.data()), m_pattern.size(),
                                   PCRE2_CASELESS, &code, &offset, nullptr);
        m_byteJit = false;
    }
    uint32_t jitOptions = PCRE2_JIT_COMPLETE;
    // Partial matching needs JIT code of its own. Names are matched whole, so they do without it.
    if (mode != NAMES) jitOptions |= PCRE2_JIT_PARTIAL_HARD;
    // Without JIT (unsupported platform) the interpreter runs under the same limits.
    m_jit = pcre2_jit_compile(m_code, jitOptions) == 0;
    m_jitPartial = m_jit && mode != NAMES;

    // PCRE2 counts lookbehind in characters, GetMaxLookbehind in bytes: 3 stays 3 for CONTENT and
    // becomes 12 in the UTF-8 modes.
    uint32_t lookbehind = 0;
    pcre2_pattern_info(m_code, PCRE2_INFO_MAXLOOKBEHIND, &lookbehind);
    m_maxLookbehind = mode == CONTENT ? lookbehind : lookbehind * 4; // characters of up to 4 bytes

    m_context = pcre2_match_context_create(nullptr);
    if (!m_context) {
        if (why) *why = "out of memory";
        // Back to null, so that IsCompiled does not report an expression that has no limits to run
        // under.
        pcre2_code_free(m_code);
        m_code = nullptr;
        return 0;
    }
    pcre2_set_match_limit(m_context, mode == NAMES ? NAME_MATCH_LIMIT : CONTENT_MATCH_LIMIT);
    pcre2_set_depth_limit(m_context, mode == NAMES ? NAME_MATCH_LIMIT : CONTENT_MATCH_LIMIT);
    pcre2_set_heap_limit(m_context, HEAP_LIMIT_KB);
    pcre2_jit_stack_assign(m_context, JitStack, nullptr);
    return 1;
}

int ZOT_RuleRegex::Match(const char* subject, size_t length, size_t startOffset, bool partial, size_t* start,
                         size_t* end, uint32_t* error) const {
    if (!m_code) {
        if (error) *error = ZOT_RULE_ERR_REGEX;
        return ERROR;
    }
    RegexScratch& scratch = Scratch();
    if (!scratch.data) {
        if (error) *error = ZOT_RULE_ERR_NO_MEMORY;
        return ERROR;
    }
    const uint32_t options = partial ? PCRE2_PARTIAL_HARD : 0;
    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject ? subject : "");
    // m_code runs as JIT code when that covers the requested kind of match; a partial match on a
    // NAMES pattern goes to the interpreter.
    int rc;
    if (m_byteCode && !IsValidUtf8(text, length)) {
        // The first thread to meet such a name compiles, and the others wait for it before they
        // read m_byteJit.
        std::call_once(m_byteJitOnce,
                       [this] { m_byteJit = pcre2_jit_compile(m_byteCode, PCRE2_JIT_COMPLETE) == 0; });
        rc = m_byteJit
                 ? pcre2_jit_match(m_byteCode, text, length, startOffset, options, scratch.data, m_context)
                 : pcre2_match(m_byteCode, text, length, startOffset, options, scratch.data, m_context);
    } else if (m_jit && (!partial || m_jitPartial))
        rc = pcre2_jit_match(m_code, text, length, startOffset, options, scratch.data, m_context);
    else
        rc = pcre2_match(m_code, text, length, startOffset, options, scratch.data, m_context);
    // With room for one pair, PCRE2 returns 0 when the pattern has captures that do not fit. The
    // whole match is still in the first pair, so 0 counts as a match.
    if (rc >= 0 || rc == PCRE2_ERROR_PARTIAL) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(scratch.data);
        if (start) *start = ovector[0];
        if (end) *end = ovector[1];
        return rc >= 0 ? MATCH : PARTIAL;
    }
    if (rc == PCRE2_ERROR_NOMATCH) return NO_MATCH;
    if (error) {
        switch (rc) {
        case PCRE2_ERROR_MATCHLIMIT:
        case PCRE2_ERROR_DEPTHLIMIT:
        case PCRE2_ERROR_HEAPLIMIT:
        case PCRE2_ERROR_JIT_STACKLIMIT:
            *error = ZOT_RULE_ERR_MATCH_LIMIT;
            break;
        case PCRE2_ERROR_NOMEMORY:
            *error = ZOT_RULE_ERR_NO_MEMORY;
            break;
        default:
            *error = ZOT_RULE_ERR_REGEX;
            break;
        }
    }
    return ERROR;
}
