// ClnTestWindow: a client main window started the way the program starts it, in a private
// configuration folder, with a profile written beforehand; and a capture of the log lines.
#pragma once

#include "common/ModalDriver.h"
#include "common/ScopedEnv.h"
#include "common/TempDir.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/admin/QEL_Config.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrc/window/ZOT_TrovixCln.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace cln_test {

// Collects the log lines of the process while it lives.
class LogCapture : public ZOT_LogSink {
public:
    LogCapture() { ZOT_AddLogSink(this); }
    ~LogCapture() override { ZOT_RemoveLogSink(this); }
    void Write(uint32_t, const char*, int, const char* text) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.emplace_back(text);
    }
    // Lines that contain part.
    size_t Count(const std::string& part) {
        std::lock_guard<std::mutex> guard(m_lock);
        size_t n = 0;
        for (const std::string& line : m_lines)
            n += line.find(part) != std::string::npos;
        return n;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// Runs action once, when the first line containing part is logged: on the thread that logs it, before the
// logging call returns (so the action must not log).
class LogLineAction : public ZOT_LogSink {
public:
    LogLineAction(std::string part, std::function<void()> action)
        : m_part(std::move(part)), m_action(std::move(action)) {
        ZOT_AddLogSink(this);
    }
    ~LogLineAction() override { ZOT_RemoveLogSink(this); }
    void Write(uint32_t, const char*, int, const char* text) override {
        if (m_done || std::string(text).find(m_part) == std::string::npos) return;
        m_done = true;
        m_action();
    }

private:
    std::string m_part;
    std::function<void()> m_action;
    bool m_done = false; // calls are serialised by the logger
};

// The stored connection of a profile written before the window starts.
struct ClnConnection {
    std::string host = "127.0.0.1";
    uint16_t port = 1;
    std::string user = "admin";
    std::string password = "loopback-secret";
};

class ClnTestWindow {
public:
    using ProfileSetup = std::function<void(ZOT_SearchConfigUser*)>;

    ClnTestWindow()
        : m_config("XDG_CONFIG_HOME", m_dir.Path() + "/config"),
          m_product("TROVIX_CONFIG_DIR", m_dir.Path()) {}

    // Writes the client profile as a user would have it (defaults plus the connection and setup).
    void WriteProfile(const ClnConnection& connection, const ProfileSetup& setup = {}) {
        QEL_Config product(0xFFFFFFFFu);
        ZOT_SearchConfigUser profile(&product, nullptr);
        ASSERT_TRUE(profile.Init(&product, "_client"));
        ASSERT_TRUE(profile.InitDefConfig(&product));
        profile.ValidateShortcuts(QEL_PRODUCT_SERVER, 0);
        profile.SetConnectHostName(connection.host.c_str());
        profile.SetConnectControlPort(connection.port);
        profile.SetConnectUserName(connection.user.c_str());
        profile.SetConnectPassword(connection.password.c_str());
        if (setup) setup(&profile);
        uint32_t error = 0;
        ASSERT_TRUE(profile.SaveConfig(&error)) << error;
        m_profileFile = profile.GetConfigFileName();
    }

    // The profile as its file holds it now, as another program of the user would load it.
    struct StoredProfile {
        QEL_Config product{0xFFFFFFFFu};
        ZOT_SearchConfigUser profile{&product, nullptr};
    };
    std::unique_ptr<StoredProfile> ReadProfile() const {
        auto stored = std::make_unique<StoredProfile>();
        uint32_t error = 0;
        EXPECT_TRUE(stored->profile.Init(&stored->product, "_client"));
        EXPECT_TRUE(stored->profile.LoadConfig(&stored->product, &error)) << error;
        return stored;
    }

    // ParseArgs and LoadConfig; 1 when the window may start.
    int Load(const std::vector<std::string>& args = {}, const std::string& pinFile = {}) {
        m_window = std::make_unique<ZOT_TrovixCln>();
        if (!pinFile.empty()) m_window->SetPinFile(pinFile);
        std::vector<std::string> words = {"trovsrc"};
        words.insert(words.end(), args.begin(), args.end());
        m_args = words;
        std::vector<char*> argv;
        for (std::string& word : m_args)
            argv.push_back(word.data());
        m_window->ParseArgs(static_cast<int>(argv.size()), argv.data());
        return m_window->LoadConfig();
    }
    // Load and Start; the first connection attempt follows 100 ms later.
    int Start(const std::vector<std::string>& args = {}, const std::string& pinFile = {}) {
        return Load(args, pinFile) && m_window->Start(qApp);
    }

    ZOT_TrovixCln* operator->() { return m_window.get(); }
    ZOT_TrovixCln* Get() { return m_window.get(); }
    void Close() { m_window.reset(); }
    [[nodiscard]] const std::string& Dir() const { return m_dir.Path(); }
    [[nodiscard]] const std::string& ProfileFile() const { return m_profileFile; }
    [[nodiscard]] std::string ProfilePath() const { return m_dir.Path() + "/config/trovix/_client.cfg"; }

private:
    TempDir m_dir;
    ScopedEnv m_config;
    ScopedEnv m_product;
    std::vector<std::string> m_args;
    std::string m_profileFile;
    std::unique_ptr<ZOT_TrovixCln> m_window;
};

} // namespace cln_test
