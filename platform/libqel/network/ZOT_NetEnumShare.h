// ZOT_NetEnumShare: one disk share an enumeration found — its name, path and space.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>

// Share states.
enum : uint32_t {
    ZOT_NETENUM_SHARE_LISTED = 0, // named by its host, space not asked yet
    ZOT_NETENUM_SHARE_READY = 1,  // space known
    ZOT_NETENUM_SHARE_FAILED = 5, // the space could not be read (error code says why)
};

class ZOT_NetEnumShare : public ZOT_Object {
public:
    ZOT_NetEnumShare() = default;

    // "//host[:port]/share": the one form of QEL_SharePath.h.
    [[nodiscard]] const char* GetSharePath() const { return m_sharePath; }
    void SetSharePath(const char* text) { QEL_SetText(m_sharePath, text); }
    // The share's own name (the last part of the path).
    [[nodiscard]] const char* GetShareName() const { return m_shareName; }
    void SetShareName(const char* text) { QEL_SetText(m_shareName, text); }
    [[nodiscard]] const char* GetComment() const { return m_comment; }
    void SetComment(const char* text) { QEL_SetText(m_comment, text); }

    [[nodiscard]] uint32_t GetStatus() const { return m_status; }
    void SetStatus(uint32_t status) { m_status = status; }
    // errno value of a failed space query.
    [[nodiscard]] uint32_t GetErrorCode() const { return m_errorCode; }
    void SetErrorCode(uint32_t code) { m_errorCode = code; }
    [[nodiscard]] int IsSelected() const { return m_selected; }
    void SetSelected(int selected) { m_selected = selected ? 1 : 0; }

    [[nodiscard]] uint64_t GetTotalDiskSpace() const { return m_total; }
    void SetTotalDiskSpace(uint64_t bytes) { m_total = bytes; }
    [[nodiscard]] uint64_t GetFreeDiskSpace() const { return m_free; }
    void SetFreeDiskSpace(uint64_t bytes) { m_free = bytes; }
    // Total less free (0 when the free space reads larger than the total).
    [[nodiscard]] uint64_t GetUsedDiskSpace() const { return m_total > m_free ? m_total - m_free : 0; }
    // Free space in percent of the total; 0 when the total is not known.
    [[nodiscard]] double GetFreeSpacePercent() const {
        return m_total ? static_cast<double>(m_free) * 100.0 / static_cast<double>(m_total) : 0.0;
    }

private:
    char m_sharePath[4096] = {};
    char m_shareName[260] = {};
    char m_comment[260] = {};
    uint32_t m_status = ZOT_NETENUM_SHARE_LISTED;
    uint32_t m_errorCode = 0;
    int m_selected = 0;
    uint64_t m_total = 0;
    uint64_t m_free = 0;
};
