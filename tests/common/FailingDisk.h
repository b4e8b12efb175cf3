// FailingDisk: a disk that fails under a program the test starts, from a given file step on. The program
// runs with the preloaded library FailingDiskShim (FailingDisk::Environment); every call of it that changes
// a file inside the armed folder (an open for writing, a temporary file, a write, a sync, a truncate, a
// rename, a link, an unlink, a new folder) is one step. Armed, the steps before fromStep pass and then
// count of them fail with the error, without doing anything; count UINT32_MAX is a disk that keeps
// failing, 1 a single failed call. Heal() lets every call through again. Reads are never failed.
//
// The test and the program share the control block through a file mapped by both, so the test arms,
// heals and reads the counts while the program runs.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace failing_disk {

// The environment variable naming the control file.
inline constexpr const char* kControlVariable = "TROV_FAILING_DISK";

struct Control {
    uint32_t armed;     // 0: every call passes
    uint32_t error;     // errno of a failed step
    uint32_t fromStep;  // steps that pass first
    uint32_t count;     // steps that fail then
    uint32_t steps;     // steps seen since armed
    uint32_t failed;    // steps failed since armed
    uint32_t lock;      // held while first or passed is written
    char folder[1024];  // the steps inside this folder count (no trailing '/')
    char first[512];    // the first failed step: "<call> <path>"
    char passed[4096];  // the steps passed since armed, one "<call> <path>" per line (as much as fits)
};

class FailingDisk {
public:
    // The control file lives in folder (a test's temporary folder).
    explicit FailingDisk(const std::string& folder) : m_path(folder + "/failing-disk.ctl") {
        const int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0 && ftruncate(fd, sizeof(Control)) == 0) {
            void* map = mmap(nullptr, sizeof(Control), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (map != MAP_FAILED) m_control = static_cast<Control*>(map);
        }
        if (fd >= 0) close(fd);
    }
    ~FailingDisk() {
        if (m_control) munmap(m_control, sizeof(Control));
        unlink(m_path.c_str());
    }
    FailingDisk(const FailingDisk&) = delete;
    FailingDisk& operator=(const FailingDisk&) = delete;

    [[nodiscard]] bool IsReady() const { return m_control != nullptr; }
    // What a program started under the failing disk adds to its environment; shim: the built library.
    [[nodiscard]] std::vector<std::string> Environment(const std::string& shim) const {
        return {"LD_PRELOAD=" + shim, std::string(kControlVariable) + "=" + m_path};
    }

    // From the step fromStep on, count steps inside folder fail with error.
    void Arm(const std::string& folder, uint32_t error, uint32_t fromStep, uint32_t count = UINT32_MAX) {
        Heal();
        snprintf(m_control->folder, sizeof(m_control->folder), "%s", folder.c_str());
        m_control->first[0] = 0;
        m_control->passed[0] = 0;
        m_control->error = error;
        m_control->fromStep = fromStep;
        m_control->count = count;
        __atomic_store_n(&m_control->steps, 0u, __ATOMIC_SEQ_CST);
        __atomic_store_n(&m_control->failed, 0u, __ATOMIC_SEQ_CST);
        __atomic_store_n(&m_control->armed, 1u, __ATOMIC_SEQ_CST);
    }
    // Every call passes again; the counts stay readable.
    void Heal() { __atomic_store_n(&m_control->armed, 0u, __ATOMIC_SEQ_CST); }

    [[nodiscard]] uint32_t Steps() const { return __atomic_load_n(&m_control->steps, __ATOMIC_SEQ_CST); }
    [[nodiscard]] uint32_t Failed() const { return __atomic_load_n(&m_control->failed, __ATOMIC_SEQ_CST); }
    [[nodiscard]] std::string FirstFailed() const {
        return std::string(m_control->first, strnlen(m_control->first, sizeof(m_control->first)));
    }
    [[nodiscard]] std::string Passed() const {
        return std::string(m_control->passed, strnlen(m_control->passed, sizeof(m_control->passed)));
    }

private:
    std::string m_path;
    Control* m_control = nullptr;
};

} // namespace failing_disk
