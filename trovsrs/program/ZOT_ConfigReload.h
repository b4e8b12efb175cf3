// ZOT_ConfigReload: a restart's reading of the user configuration file (SIGHUP), done while the server
// still serves and taken over once it has stopped, so that the ports stay closed only for the take-over.
// A file saved between the read and the take-over is read again then: nothing saved is lost.
#pragma once

#include "libkor/files/ZOT_FileStamp.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <cstdint>
#include <memory>
#include <string>

class ZOT_ConfigReload {
public:
    // product and params: those of target, the configuration in use (its file is the one read).
    ZOT_ConfigReload(QEL_Config* product, ZOT_ConfigObj* params, ZOT_SearchConfigUser* target);
    ZOT_ConfigReload(const ZOT_ConfigReload&) = delete;
    ZOT_ConfigReload& operator=(const ZOT_ConfigReload&) = delete;

    // Reads target's file into a configuration of its own; target is not touched.
    void Read();
    // Gives target what Read read (reading the file again first when it changed since), under target's
    // owner lock. 1 when taken over; 0 when the file does not load, or holds more than the server can give
    // back to a client in one message: target keeps its configuration (logged with the reason), and a
    // damaged file is kept aside with target's configuration written in its place.
    int TakeOver();

private:
    QEL_Config* m_product;
    ZOT_ConfigObj* m_params;
    ZOT_SearchConfigUser* m_target;
    // What was read, in clear as the configuration in use takes it; null when the file did not load.
    std::unique_ptr<ZOT_ConfigObj> m_read;
    // The configuration it was read into: its parts as read stand for the file in target's next save.
    std::unique_ptr<ZOT_SearchConfigUser> m_fresh;
    uint32_t m_error = 0;                         // why it did not
    std::string m_refusal;                        // why a file that loads is not taken (its size)
    ZOT_FileStamp m_stamp;                        // the file as Read found it, before reading it
};
