#pragma once
// The command line of an in-process test server: its configuration and state in a test folder, its
// control and web ports free loopback ones, then the extra words a case adds.

#include "common/TempDir.h"

#include <string>
#include <vector>

inline std::vector<std::string> ServerWords(const TempDir& dir, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> words = {"trovsrs",
                                      "-conf_name",
                                      dir / "etc/trovsr.cfg",
                                      "-state_dir",
                                      dir / "state",
                                      "-control_port",
                                      "0",
                                      "-bind_address",
                                      "127.0.0.1",
                                      "-web_access_port",
                                      "0"};
    words.insert(words.end(), extra.begin(), extra.end());
    return words;
}
