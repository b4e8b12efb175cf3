// ZOT_SelfTestDir: the private folder of one self-test run — the test command file and the files the
// tests write — made on first use and removed with the object unless "keep_test_files" is given.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

class ZOT_ConfigObj;

class ZOT_SelfTestDir {
public:
    // A folder "<TMPDIR or /tmp>/trovix-test-XXXXXX" (0700) with the given subfolders. The options are
    // borrowed and must outlive the object.
    ZOT_SelfTestDir(const ZOT_ConfigObj* options, std::initializer_list<const char*> subfolders);
    ~ZOT_SelfTestDir();
    ZOT_SelfTestDir(const ZOT_SelfTestDir&) = delete;
    ZOT_SelfTestDir& operator=(const ZOT_SelfTestDir&) = delete;

    // The folder, made on the first call; empty (logged once) when it cannot be made.
    const std::string& Get();

private:
    const ZOT_ConfigObj* m_options;
    std::vector<std::string> m_subfolders;
    std::string m_path;
    int m_tried = 0;
};
