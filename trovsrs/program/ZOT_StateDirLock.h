// ZOT_StateDirLock: one server per state folder. The lock file "trovsrs.lock" inside the folder is
// locked (flock, exclusive) for as long as this object lives and holds the process id of its holder, so
// that a second server, and the scripts that look for the running one, can name it.
#pragma once

#include <string>
#include <sys/types.h>

class ZOT_StateDirLock {
public:
    static constexpr const char* kFileName = "trovsrs.lock";

    ZOT_StateDirLock() = default;
    ~ZOT_StateDirLock();
    ZOT_StateDirLock(const ZOT_StateDirLock&) = delete;
    ZOT_StateDirLock& operator=(const ZOT_StateDirLock&) = delete;

    enum Result {
        TAKEN,  // this process holds the folder now
        IN_USE, // another process holds it (*holder its process id, 0 when it wrote none yet)
        FAILED, // the folder or the lock file cannot be made or opened (*error the errno)
    };
    // Takes the lock of folder (made, mode 0700, when missing). Taking the folder this object holds
    // again is TAKEN; another folder while it holds one is FAILED with EBUSY.
    Result Take(const char* folder, pid_t* holder, int* error);
    // Gives the lock up (also done by the destructor and by the end of the process).
    void Release();
    [[nodiscard]] bool IsHeld() const { return m_fd >= 0; }
    [[nodiscard]] const std::string& GetPath() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};
