/*
 * Makes a uniquely named temporary folder when Get is first called and removes it with everything
 * in it on destruction. The path string carries the state: while it is empty, the destructor has
 * nothing to remove.
 */
#include "trovix/ZOT_SelfTestDir.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

ZOT_SelfTestDir::ZOT_SelfTestDir(const ZOT_ConfigObj* options, std::initializer_list<const char*> subfolders)
    : m_options(options), m_subfolders(subfolders.begin(), subfolders.end()) {}

ZOT_SelfTestDir::~ZOT_SelfTestDir() {
    if (m_path.empty()) return;
    if (m_options && m_options->IsFieldExists("keep_test_files")) {
        printf("Test files kept in: %s\n", m_path.c_str());
        return;
    }
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

const std::string& ZOT_SelfTestDir::Get() {
    if (!m_path.empty() || m_tried) return m_path;
    // Set before the attempt, so a failure is not tried or logged again; later calls return the
    // empty path.
    m_tried = 1;
    const char* base = getenv("TMPDIR");
    struct stat st {};
    std::string pattern =
        std::string(base && base[0] == '/' && stat(base, &st) == 0 && S_ISDIR(st.st_mode) ? base : "/tmp") +
        "/trovix-test-XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern holds the real name only after
    // this call.
    if (!mkdtemp(pattern.data())) {
        ZOT_REPORT(5, "ZOT_SelfTestDir::Get: cannot create a folder for the test files (ERR:%d)", errno);
        return m_path;
    }
    m_path = pattern;
    std::error_code ec;
    for (const std::string& sub : m_subfolders)
        std::filesystem::create_directory(m_path + "/" + sub, ec);
    return m_path;
}
