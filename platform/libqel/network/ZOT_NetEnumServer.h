// ZOT_NetEnumServer: one host of an enumeration — its state, its shares and their space.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libqel/base/QEL_Text.h"
#include "libqel/network/ZOT_NetEnumShares.h"

#include <cstdint>

// Host states; the reporter colours rows by them.
enum : uint32_t {
    ZOT_NETENUM_HOST_PENDING = 0, // not listed yet
    ZOT_NETENUM_HOST_READY = 1,   // shares listed, the space of each known
    ZOT_NETENUM_HOST_LISTING = 2, // a worker is on it
    ZOT_NETENUM_HOST_PARTIAL = 4, // shares listed, the space of some unknown
    ZOT_NETENUM_HOST_FAILED = 5,  // the host could not be listed
};

// Space figures: the sums over the shares whose space is known. Shares of one host that report the
// same total and free space are taken for one volume and counted once, so a host exporting several
// folders of one disk does not show that disk several times. The argument of the Get...DiskSpace
// calls (1 for the figures shown, 0 for those the state icon tests) gives the same sums here.
class ZOT_NetEnumServer : public ZOT_Object {
public:
    ZOT_NetEnumServer() = default;
    ZOT_NetEnumServer(const ZOT_NetEnumServer&) = delete;
    ZOT_NetEnumServer& operator=(const ZOT_NetEnumServer&) = delete;

    [[nodiscard]] uint32_t GetStatus() const { return m_status; }
    void SetStatus(uint32_t status) { m_status = status; }
    [[nodiscard]] int IsSelected() const { return m_selected; }
    void SetSelected(int selected) { m_selected = selected ? 1 : 0; }
    // "host" or "host:port" as the share paths name it.
    [[nodiscard]] const char* GetHostName() const { return m_hostName; }
    void SetHostName(const char* text) { QEL_SetText(m_hostName, text); }
    // Where the host came from: "Typed", "Stored Shares" or "mDNS".
    [[nodiscard]] const char* GetProvider() const { return m_provider; }
    void SetProvider(const char* text) { QEL_SetText(m_provider, text); }
    [[nodiscard]] const char* GetComment() const { return m_comment; }
    void SetComment(const char* text) { QEL_SetText(m_comment, text); }
    // errno value of a failed listing.
    [[nodiscard]] uint32_t GetErrorCode() const { return m_errorCode; }
    void SetErrorCode(uint32_t code) { m_errorCode = code; }

    [[nodiscard]] ZOT_NetEnumShares* GetShareList() { return &m_shares; }
    [[nodiscard]] const ZOT_NetEnumShares* GetShareList() const { return &m_shares; }
    [[nodiscard]] uint32_t GetShareCount() const { return m_shares.Count(); }
    // Appends a share (taken over on success) named by its path.
    int AddShare(ZOT_NetEnumShare* share);

    [[nodiscard]] uint32_t GetSelectedShareCount() const;
    void SelectAllShares(int selected);
    // Appends each selected share to list: name = its path, data = its item id. 0 when memory runs out.
    int GetSelectedShares(ZOT_List<uint32_t>* list) const;

    [[nodiscard]] uint64_t GetTotalDiskSpace(int shown) const;
    [[nodiscard]] uint64_t GetFreeDiskSpace(int shown) const;
    [[nodiscard]] uint64_t GetUsedDiskSpace(int shown) const;
    // Free in percent of total (0 when no total is known).
    [[nodiscard]] double GetFreeSpacePercent() const;
    // The lowest free percent of a share with a known total; 100 when there is none.
    [[nodiscard]] double GetMinFreeSpacePercent() const;

private:
    void Sum(uint64_t* total, uint64_t* free) const;

    uint32_t m_status = ZOT_NETENUM_HOST_PENDING;
    int m_selected = 0;
    char m_hostName[260] = {};
    char m_provider[260] = {};
    char m_comment[260] = {};
    uint32_t m_errorCode = 0;
    ZOT_NetEnumShares m_shares;
};
