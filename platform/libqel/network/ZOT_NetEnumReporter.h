// ZOT_NetEnumReporter: writes the servers or the shares of an enumeration as a report file in one of
// six formats (HTML, text, CSV, PDF, Excel, JSON), host rows coloured by their state.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libqel/base/QEL_OwnedList.h"
#include "libqel/network/ZOT_NetEnumServer.h"

#include <cstdint>

class QEL_Config;
class QEL_ConfigUser;

// Files are written beside the target and renamed over it once complete. Sizes go out as bytes in
// CSV, JSON and Excel (for further use) and as size texts in HTML, text and PDF (for reading).
class ZOT_NetEnumReporter : public ZOT_Object {
public:
    // Both borrowed and optional (the product name comes from the configuration when there is one).
    ZOT_NetEnumReporter(QEL_Config* config = nullptr, QEL_ConfigUser* userConfig = nullptr);

    // Cell colour (0xRRGGBB) and bold flag of a host state in Excel output (HTML uses the same).
    static uint32_t GetStatusColorExcel(uint32_t status);
    static int IsStatusFondBold(uint32_t status);
    static const char* GetHostStatusText(uint32_t status);
    static const char* GetShareStatusText(uint32_t status);

    // format: QEL_FORMAT_HTML, _TEXT, _CSV, _PDF, _EXCEL or _JSON. 1, or 0 with an errno value or a
    // QEL_EXPORT_ERR_* code (nothing is left at path then).
    int SaveServerList(QEL_OwnedList<ZOT_NetEnumServer>* servers, uint32_t format, const char* path,
                       uint32_t* error = nullptr);
    int SaveShareList(QEL_OwnedList<ZOT_NetEnumServer>* servers, uint32_t format, const char* path,
                      uint32_t* error = nullptr);

    // Share lists hold only the selected shares (an export of the user's choice). Off at first.
    void SetSelectedOnly(int selectedOnly) { m_selectedOnly = selectedOnly ? 1 : 0; }

private:
    int Save(QEL_OwnedList<ZOT_NetEnumServer>* servers, int shares, uint32_t format, const char* path,
             uint32_t* error);

    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    int m_selectedOnly = 0;
};
