// ZOT_ExcludeDirs: directories a search skips, given as paths or as regular expressions on the path.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"

#include <cstdint>

struct pcre2_real_code_8;
class ZOT_ConfigObj;

// A directory is excluded when it is one of the paths or lies below one (whole components: "/a/b"
// excludes "/a/b" and "/a/b/c", not "/a/bc"), or when a pattern matches somewhere in its path.
// Patterns are compiled once (PCRE2, JIT when available, with a match limit so that a pathological
// pattern cannot stall a scan); paths are compared exactly (case-sensitive). The object owns its
// compiled patterns. Matching is read-only and may run on several threads at once; changes may not.
class ZOT_ExcludeDirs : public ZOT_Object {
public:
    ZOT_ExcludeDirs();
    ~ZOT_ExcludeDirs() override;
    ZOT_ExcludeDirs(const ZOT_ExcludeDirs&) = delete;
    ZOT_ExcludeDirs& operator=(const ZOT_ExcludeDirs&) = delete;

    // Each item is named with a path (a trailing '/' is dropped, except for "/"). 0 for a null or empty
    // path or when memory runs out.
    int AddDir(const char* path);
    // Adds the value of every field of a command's excluded directories (one field per directory);
    // fields without a value are skipped. 0 when an add failed.
    int AddDirs(const ZOT_ConfigObj* excludeDirs);
    // Compiles a pattern (UTF-8; paths that are not valid UTF-8 are still matched byte-wise where they
    // can be). 0 for a null pattern or one that does not compile (logged with PCRE2's message).
    int AddPattern(const char* pattern);

    [[nodiscard]] uint32_t GetDirCount() const { return m_dirs.Count(); }
    [[nodiscard]] uint32_t GetPatternCount() const { return m_patterns.Count(); }
    [[nodiscard]] const ZOT_List<uint32_t>* GetDirs() const { return &m_dirs; }

    // 1 when the directory path is excluded.
    [[nodiscard]] int IsExcluded(const char* path) const;
    // The same for a path of known length (not necessarily NUL-terminated).
    [[nodiscard]] int IsExcluded(const char* path, uint32_t length) const;

    // Forgets every path and pattern.
    void Clear();

private:
    ZOT_List<uint32_t> m_dirs;
    ZOT_List<pcre2_real_code_8*> m_patterns;
};
