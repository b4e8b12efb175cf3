// LocalController: a controller in the test's own process on the folders of a ServerProcess, as the
// program would make it — to prepare an installation before the first start and to read what the
// program saved after it ended.
#pragma once

#include "trovsrs/ServerProcess.h"
#include "trovsrs/program/ZOT_SearchCtrl.h"

#include <string>
#include <vector>

namespace server_process {

// Init also writes the first-start password file when the server account has none yet. Never run it
// while the program runs on the same folders.
struct LocalController {
    explicit LocalController(const ServerProcess& server) {
        words.push_back("trovsrs");
        for (const std::string& word : server.Args())
            words.push_back(word);
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        uint32_t code = 0;
        ok = controller.Init(static_cast<int>(argv.size()), argv.data(), &code);
    }
    std::vector<std::string> words;
    ZOT_SearchCtrl controller;
    int ok = 0;
};

} // namespace server_process
