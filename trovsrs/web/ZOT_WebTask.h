// ZOT_WebTask: a background job of the web interface (an export of a stored report) with its own
// thread, listed by the application under a numeric id so that a page can poll it.
#pragma once

#include "libkor/threads/ZOT_ThreadObj.h"

#include <atomic>
#include <cstdint>
#include <string>

class QEL_Config;
class ZOT_ConfigObj;
class ZOT_SearchConfigUser;
class ZOT_SearchServices;
struct tagZOT_HTTP_WEB_DATA;

// Task types and states.
enum : uint32_t {
    ZOT_WEB_TASK_SAVE_REPORT_FILE = 0,
    ZOT_WEB_TASK_SAVE_DATABASE_REPORT = 1,
    ZOT_WEB_TASK_LOAD_DATABASE_REPORT = 2,
};
enum : uint32_t {
    ZOT_WEB_TASK_FAILED = 0,
    ZOT_WEB_TASK_DONE = 1,
    ZOT_WEB_TASK_IDLE = 10,
    ZOT_WEB_TASK_RUNNING = 11,
};

// The configuration pointers and the controller are borrowed and outlive the task. The creator fills
// the task before StartProcess; from then on the thread owns the task's fields and page threads read
// only the status (atomic), the id, the type and what GetTitle and GetStatus build from them. A task
// runs at most once. The application deletes its tasks under its web task lock.
class ZOT_WebTask : public ZOT_ThreadObj {
public:
    static constexpr uint32_t NO_ID = 0xFFFFFFFF;
    static constexpr uint32_t TEXT_SIZE = 260;

    ZOT_WebTask(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                ZOT_SearchServices* controller, uint32_t type);
    ~ZOT_WebTask() override;

    void Destroy() override { delete this; }

    virtual int StartProcess() = 0;
    virtual int StopProcess() = 0;
    // The task's caption into title (capacity bytes).
    virtual void GetTitle(char* title, uint32_t capacity) = 0;
    // The status text and the link of the result (both TEXT_SIZE bytes; the link empty when none).
    virtual void GetStatus(char* statusText, char* link) = 0;
    // The buttons of the task page: none here.
    virtual uint32_t GetButtonCount(tagZOT_HTTP_WEB_DATA* webData);
    // label and link TEXT_SIZE bytes each. 1 when the button exists.
    virtual int GetButton(tagZOT_HTTP_WEB_DATA* webData, uint32_t index, char* label, char* link);

    // The session that made the task: only it sees the task and the file the task writes.
    void SetOwner(const char* sessionId) { m_owner = sessionId ? sessionId : ""; }
    [[nodiscard]] bool IsOwnedBy(const char* sessionId) const;

    [[nodiscard]] uint32_t GetId() const { return m_id; }
    void SetId(uint32_t id) { m_id = id; }
    [[nodiscard]] uint32_t GetType() const { return m_type; }
    // The status code (10 idle, 11 running, 1 done, 0 failed).
    [[nodiscard]] uint32_t GetTaskStatus() const { return m_status.load(); }
    void SetTaskStatus(uint32_t status) { m_status.store(status); }
    // True for a task that pruning must keep (idle or running).
    [[nodiscard]] bool IsPending() const {
        const uint32_t status = GetTaskStatus();
        return status == ZOT_WEB_TASK_IDLE || status == ZOT_WEB_TASK_RUNNING;
    }

protected:
    QEL_Config* m_config;
    ZOT_SearchConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    ZOT_SearchServices* m_controller;

private:
    std::string m_owner;
    uint32_t m_id = NO_ID;
    uint32_t m_type;
    std::atomic<uint32_t> m_status{ZOT_WEB_TASK_IDLE};
};
