/*
 * Answers whether a directory path is to be skipped, using a list of literal paths and a list of
 * compiled patterns. The lists are filled first and then queried; a query tries the cheap literal
 * comparison before any pattern and stops at the first hit. Patterns are compiled when added, so a
 * bad one is refused there and not during a scan.
 */
#include "libqel/command/ZOT_ExcludeDirs.h"

// Must come before pcre2.h: it selects the 8-bit library, whose code type the header
// forward-declares.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"

#include <cstring>
#include <string>

namespace {

// Backtracking steps a pattern may take on one path before it counts as not matching.
constexpr uint32_t MATCH_LIMIT = 1000000;

} // namespace

ZOT_ExcludeDirs::ZOT_ExcludeDirs() = default;

ZOT_ExcludeDirs::~ZOT_ExcludeDirs() {
    Clear();
}

void ZOT_ExcludeDirs::Clear() {
    m_dirs.Clear();
    // The list holds plain pointers, so the compiled codes are freed before its items go.
    for (auto* item = m_patterns.GetHead(); item; item = item->GetNext())
        pcre2_code_free(item->GetData());
    m_patterns.Clear();
}

int ZOT_ExcludeDirs::AddDir(const char* path) {
    if (!path || !*path) return 0;
    std::string dir(path);
    // "/a/b//" becomes "/a/b"; the size check keeps "/" from becoming empty.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return m_dirs.AddItemToTail(0u, dir.c_str());
}

int ZOT_ExcludeDirs::AddDirs(const ZOT_ConfigObj* excludeDirs) {
    if (!excludeDirs) return 0;
    int ok = 1;
    // A failed add does not end the loop, so the other directories are still added when the result
    // is 0.
    for (const ZOT_Field* field = excludeDirs->GetHead(); field; field = field->GetNext())
        if (!field->IsConfigObj() && field->GetValue() && *field->GetValue() && !AddDir(field->GetValue()))
            ok = 0;
    return ok;
}

int ZOT_ExcludeDirs::AddPattern(const char* pattern) {
    if (!pattern) return 0;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                     PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &errorCode, &errorOffset, nullptr);
    if (!code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(errorCode, message, sizeof(message));
        ZOT_REPORT(5, "ZOT_ExcludeDirs::AddPattern: invalid pattern - %s (%s at %zu)", pattern,
                   reinterpret_cast<const char*>(message), static_cast<size_t>(errorOffset));
        return 0;
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE); // without JIT the interpreter serves
    // The list takes over the code only when the add succeeds; otherwise it is freed here.
    if (!m_patterns.AddItemToTail(code)) {
        pcre2_code_free(code);
        return 0;
    }
    return 1;
}

int ZOT_ExcludeDirs::IsExcluded(const char* path) const {
    return path ? IsExcluded(path, static_cast<uint32_t>(strlen(path))) : 0;
}

int ZOT_ExcludeDirs::IsExcluded(const char* path, uint32_t length) const {
    if (!path) return 0;
    for (auto* item = m_dirs.GetHead(); item; item = item->GetNext()) {
        const char* dir = item->GetName();
        size_t dirLength = strlen(dir);
        // The length check comes first because path may end without a NUL.
        if (length < dirLength || memcmp(path, dir, dirLength) != 0) continue;
        // For "/a/b", the next character of "/a/bc" is 'c', so it does not match. The '/' test on
        // dir serves the root, which excludes "/a" although no second slash follows. Equality is
        // tested first so that path[dirLength] is never read past the end.
        if (length == dirLength || dir[dirLength - 1] == '/' || path[dirLength] == '/') return 1;
    }
    if (!m_patterns.Count()) return 0;
    // Context and match data are made per call, so concurrent queries share only the compiled
    // patterns.
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    if (context) pcre2_set_match_limit(context, MATCH_LIMIT);
    int excluded = 0;
    for (auto* item = m_patterns.GetHead(); item && !excluded; item = item->GetNext()) {
        pcre2_match_data* data = pcre2_match_data_create_from_pattern(item->GetData(), nullptr);
        if (!data) continue;
        int rc =
            pcre2_match(item->GetData(), reinterpret_cast<PCRE2_SPTR>(path), length, 0, 0, data, context);
        pcre2_match_data_free(data);
        // Negative results cover both no match and an exceeded match limit; either leaves the path
        // not excluded.
        excluded = rc >= 0;
    }
    pcre2_match_context_free(context);
    return excluded;
}
