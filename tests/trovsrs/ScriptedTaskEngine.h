// ScriptedTaskEngine: a task engine whose search ends when and how a test says, so the task manager's
// decisions can be checked without scanning anything.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "trovsrs/tasks/ZOT_SearchTaskEngine.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

class ScriptedTaskEngine;

// The engines alive, by command name (the newest engine of a name), and the failures to play.
struct ScriptBoard {
    std::mutex lock;
    std::map<std::string, ScriptedTaskEngine*> live;
    std::set<std::string> failInit;
    std::set<std::string> failStart;
    std::set<std::string> held; // engines of these names wait in Init until Release
    std::condition_variable released;
    std::atomic<uint32_t> created{0};

    void Hold(const std::string& name) {
        std::lock_guard<std::mutex> guard(lock);
        held.insert(name);
    }
    void Release(const std::string& name) {
        {
            std::lock_guard<std::mutex> guard(lock);
            held.erase(name);
        }
        released.notify_all();
    }

    ZOT_SearchTaskEngineFactory Factory();
    // Ends the search of the command with the status and that many results, after logging error on
    // "/data/scripted" when one is given; false when no engine runs it.
    bool End(const std::string& name, uint32_t status, uint32_t results, const std::string& error = {});
    // The engine's process status, or 99 when none is alive.
    uint32_t EngineStatus(const std::string& name);
    // The performance mode the engine was last given, or 99 when none is alive.
    uint32_t EnginePerfMode(const std::string& name);
};

class ScriptedTaskEngine : public ZOT_SearchTaskEngine {
public:
    explicit ScriptedTaskEngine(ScriptBoard* board) : m_board(board) {}
    ~ScriptedTaskEngine() override {
        std::lock_guard<std::mutex> guard(m_board->lock);
        auto it = m_board->live.find(m_name);
        if (it != m_board->live.end() && it->second == this) m_board->live.erase(it);
    }
    void SetDebugLevel(uint32_t level) override { m_debugLevel = level; }
    int Init(ZOT_SearchCommand* command) override {
        if (!m_command.SetContent(command)) return 0;
        m_name = command->GetName();
        std::unique_lock<std::mutex> guard(m_board->lock);
        m_board->released.wait(guard, [&] { return m_board->held.count(m_name) == 0; });
        if (m_board->failInit.count(m_name)) return 0;
        m_board->live[m_name] = this;
        return 1;
    }
    int StartProcess() override {
        {
            std::lock_guard<std::mutex> guard(m_board->lock);
            if (m_board->failStart.count(m_name)) return 0;
        }
        m_status.store(11);
        return 1;
    }
    int Pause() override {
        uint32_t running = 11;
        return m_status.compare_exchange_strong(running, 12) ? 1 : m_status.load() == 12;
    }
    int Continue() override {
        uint32_t paused = 12;
        return m_status.compare_exchange_strong(paused, 11) ? 1 : m_status.load() == 11;
    }
    void SetPerfMode(uint32_t mode) override { m_perfMode.store(mode); }
    [[nodiscard]] uint32_t GetPerfMode() const { return m_perfMode.load(); }
    void SetEndNotify(std::function<void()> notify) override { m_endNotify = std::move(notify); }
    int StopProcess(int) override {
        const uint32_t status = m_status.load();
        if (status == 11 || status == 12) m_status.store(17);
        return 1;
    }
    uint32_t GetProcessStatus() override { return m_status.load(); }
    ZOT_ProcessLog* GetProcessLog() override { return &m_log; }
    ZOT_SearchCommand* GetCommand() override { return &m_command; }
    ZOT_ConfigObj* GetResults() override { return &m_results; }
    ZOT_SearchReport* GetReport() override { return &m_report; }
    uint32_t GetTotalDirs() override { return 3; }
    uint32_t GetTotalFiles() override { return 10; }
    uint64_t GetTotalSpace() override { return 1000; }

    // Called by the board under its lock, from the test's thread: fills the report, then ends.
    void End(uint32_t status, uint32_t results, const std::string& logged) {
        if (!logged.empty()) m_log.AddOperation("/data/scripted", logged.c_str());
        const uint32_t pathId = m_report.GetPathHash()->GetPathId("/data/scripted");
        for (uint32_t i = 0; i < results; ++i) {
            const std::string name = "found" + std::to_string(i) + ".txt";
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = name.c_str();
            record.type = ZOT_RESULT_TYPE_FILE;
            record.pathId = pathId;
            record.size = 100;
            uint32_t error = 0;
            m_report.AddResultRecord(record, nullptr, &error);
        }
        m_report.UpdateResults(nullptr, 3, 10, 1000, 5, 1000.0);
        m_results.AddField("ResultCount", results);
        m_status.store(status);
        if (m_endNotify) m_endNotify();
    }
    [[nodiscard]] uint32_t GetDebugLevel() const { return m_debugLevel; }

private:
    ScriptBoard* m_board;
    std::string m_name;
    uint32_t m_debugLevel = 0;
    std::atomic<uint32_t> m_status{10};
    std::atomic<uint32_t> m_perfMode{0};
    ZOT_SearchCommand m_command;
    ZOT_SearchReport m_report;
    ZOT_ProcessLog m_log;
    ZOT_ConfigObj m_results{"Results"};
    std::function<void()> m_endNotify;
};

inline ZOT_SearchTaskEngineFactory ScriptBoard::Factory() {
    return [this](QEL_Config*, QEL_ConfigUser*, ZOT_ConfigObj*) -> std::unique_ptr<ZOT_SearchTaskEngine> {
        created.fetch_add(1);
        return std::make_unique<ScriptedTaskEngine>(this);
    };
}

inline bool ScriptBoard::End(const std::string& name, uint32_t status, uint32_t results,
                             const std::string& error) {
    std::lock_guard<std::mutex> guard(lock);
    auto it = live.find(name);
    if (it == live.end()) return false;
    it->second->End(status, results, error);
    return true;
}

inline uint32_t ScriptBoard::EngineStatus(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock);
    auto it = live.find(name);
    return it == live.end() ? 99 : it->second->GetProcessStatus();
}

inline uint32_t ScriptBoard::EnginePerfMode(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock);
    auto it = live.find(name);
    return it == live.end() ? 99 : it->second->GetPerfMode();
}
