// ZOT_ProcessLog: the error list of one process (a search, a file operation): the errors that explain
// many others (a share host lost) first, then the rest, each group in logging order.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libkor/threads/ZOT_Mutex.h"
#include "libqel/base/QEL_OwnedList.h"
#include "libqel/report/ZOT_ProcessOp.h"

#include <atomic>
#include <cstdint>
#include <memory>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;

// The log owns its operations. Adding, clearing, copying and writing take the log's lock, so a process
// thread may log while another thread reads the count or writes the log out. The list returned by
// GetOperationList is read under GetLock(). The entry count is the process's error count.
class ZOT_ProcessLog : public ZOT_Object {
public:
    // The configurations are kept, not owned; either may be null.
    explicit ZOT_ProcessLog(QEL_Config* config = nullptr, QEL_ConfigUser* userConfig = nullptr);
    ~ZOT_ProcessLog() override;
    ZOT_ProcessLog(const ZOT_ProcessLog&) = delete;
    ZOT_ProcessLog& operator=(const ZOT_ProcessLog&) = delete;

    [[nodiscard]] ZOT_List<ZOT_ProcessOp*>* GetOperationList() { return &m_ops; }
    [[nodiscard]] const ZOT_List<ZOT_ProcessOp*>* GetOperationList() const { return &m_ops; }
    [[nodiscard]] ZOT_Mutex* GetLock() { return &m_lock; }
    // Number of operations; safe to read from any thread.
    [[nodiscard]] uint32_t GetErrorCount() const { return m_count.load(std::memory_order_relaxed); }

    // Appends an operation stamped with the current local date and time (name masked when mask is
    // non-zero, see ZOT_ProcessOp::SetName). 0 when memory runs out.
    int AddOperation(const char* name, const char* description, int mask = 0);
    // The same for an error that says why much else is missing (the connection to a share host lost):
    // listed after the leading ones before it and before every other, so whoever reads the log from its
    // head — a task line, a web page, a saved file — reads it first, whichever thread logged first.
    int AddLeadingOperation(const char* name, const char* description);
    // Appends an operation made by the caller; the log owns it afterwards (also when 0 is returned, in
    // which case it was deleted).
    int AddOperation(ZOT_ProcessOp* op);
    // Deletes every operation.
    void Clear();

    // Replaces this log's operations by copies of another's.
    int SetContent(ZOT_ProcessLog& other);

    // Field "ErrorCount" and one child object per operation ("0", "1", ...) with "Date", "Time" and,
    // when set, "Name" and "Description".
    int Serialize(ZOT_ConfigObj* object);
    // Replaces the operations by those of the object (children in order); the count field is not
    // trusted. 0 when a child is malformed (the operations read before it stay).
    int Deserialize(const ZOT_ConfigObj* object);

    // Writes the log as a text file (lines ending in CR LF): "Errors: <count>", then one line per
    // operation "<date> <time> <name>[ - <description>]". Control characters in the texts are written as
    // '?', so a file name cannot break a line. An existing file is replaced; a symbolic link at the path
    // is refused. *error (optional) gets errno on failure.
    int SaveTextReport(const char* path, uint32_t* error = nullptr);

    [[nodiscard]] QEL_Config* GetConfig() const { return m_config; }
    [[nodiscard]] QEL_ConfigUser* GetUserConfig() const { return m_userConfig; }

private:
    void ClearLocked();
    int AppendLocked(ZOT_ProcessOp* op);
    // Makes the operation; null when memory runs out (logged).
    static std::unique_ptr<ZOT_ProcessOp> MakeOperation(const char* name, const char* description, int mask);

    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    QEL_OwnedList<ZOT_ProcessOp> m_ops;
    std::atomic<uint32_t> m_count{0};
    uint32_t m_leading = 0; // operations added as leading ones, at the head of m_ops
    ZOT_Mutex m_lock;
};
