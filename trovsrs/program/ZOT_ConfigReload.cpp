#include "trovsrs/program/ZOT_ConfigReload.h"

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/base/ZOT_Object.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libtrov/config/ZOT_ConfigImport.h"
#include "trovsrs/core/ZOT_ServerFolders.h"

#include <new>
#include <string>

ZOT_ConfigReload::ZOT_ConfigReload(QEL_Config* product, ZOT_ConfigObj* params, ZOT_SearchConfigUser* target)
    : m_product(product), m_params(params), m_target(target) {}

void ZOT_ConfigReload::Read() {
    m_error = 0;
    m_refusal.clear();
    m_read.reset();
    m_fresh.reset();
    // Taken before the read: a save meanwhile makes the take-over read the file again.
    m_stamp = ZOT_FileStamp::Of(m_target->GetConfigFileName());
    std::unique_ptr<ZOT_SearchConfigUser> fresh(new (std::nothrow) ZOT_SearchConfigUser(m_product, m_params));
    if (!ZOT_IsCreated(fresh.get()) || !fresh->Init(m_product, nullptr) ||
        !fresh->LoadConfig(m_product, &m_error))
        return;
    // A hand edit is held to what an import is: a configuration no client could read back is not taken.
    std::string limit;
    if (!ZOT_ConfigImport::FitsOneReply(fresh.get(), &limit)) {
        m_refusal = std::string("The user configuration file ") + m_target->GetConfigFileName() +
                    " was not read again: it is larger than the server can give back in one message (" + limit +
                    "), so no client could read or back it up. The server keeps the configuration it has; remove "
                    "commands or other entries from the file and restart the server again.";
        return;
    }
    // The copy the configuration in use takes (as SetConfig makes it), made while the server serves.
    auto tree = std::make_unique<ZOT_ConfigObj>("UserConfig");
    if (fresh->Serialize(tree.get(), QEL_SECRETS_PLAIN)) {
        m_read = std::move(tree);
        m_fresh = std::move(fresh);
    } else
        m_error = ZOT_SEARCHCONF_ERR_SERIALIZE;
}

int ZOT_ConfigReload::TakeOver() {
    if (!(m_stamp == ZOT_FileStamp::Of(m_target->GetConfigFileName()))) {
        ZOT_REPORT(3, "ZOT_SearchCtrl::Run: %s was saved while it was read; it is read again",
                   m_target->GetConfigFileName());
        Read();
    }
    std::unique_ptr<ZOT_ConfigObj> read = std::move(m_read);
    uint32_t error = m_error;
    if (!m_refusal.empty()) {
        // The file is whole: it stays as it is, for its editor to trim.
        ZOT_REPORT(5, "%s", m_refusal.c_str());
        return 0;
    }
    if (!read) {
        ZOT_REPORT(
            4, "ZOT_SearchCtrl::Run: %s does not load (%s); the server keeps the configuration it has",
            m_target->GetConfigFileName(), ZOT_ConfigFile::GetErrorText(error).c_str());
        // A damaged file goes aside (named in a warning) and the configuration in use is written in its
        // place, so that the next save does not make the damaged file the backup.
        const bool damaged = (error >= ZOT_CFGFILE_ERR_FORMAT && error <= ZOT_CFGFILE_ERR_TOO_LARGE) ||
                             error == ZOT_ERROR_BAD_OBJECT_DATA;
        std::string keptAs;
        if (damaged && ZOT_ConfigFile::KeepBadFile(m_target->GetConfigFileName(), &keptAs)) {
            ZOT_REPORT(4, "ZOT_SearchCtrl::Run: the damaged file was kept as %s", keptAs.c_str());
            if (!m_target->SaveConfig(&error))
                ZOT_REPORT(5, "ZOT_SearchCtrl::Run: cannot save the user configuration (%s)",
                           ZOT_ConfigFile::GetErrorText(error).c_str());
        }
        return 0;
    }
    ZOT_MutexLock owner(*m_target->GetMutex());
    // A reports folder the start would refuse is not taken: the one in force stays, and the log says why.
    const std::string inForce = m_target->GetReportsDirectory();
    const std::string refusal =
        ZOT_ServerFolders(*m_product).ReportsChangeRefusal(inForce, m_fresh->GetReportsDirectory());
    if (!m_target->Deserialize(m_product, read.get(), QEL_CONFIG_PART_ALL)) {
        ZOT_REPORT(4,
                   "ZOT_SearchCtrl::Run: the user configuration read from %s was not taken over completely",
                   m_target->GetConfigFileName());
        return 1;
    }
    if (!refusal.empty()) {
        m_target->SetReportsDirectory(inForce.c_str());
        ZOT_REPORT(4, "ZOT_SearchCtrl::Run: %s The reports folder stays %s.", refusal.c_str(), inForce.c_str());
    }
    // A change after the restart writes anew only what it touches, as after a start.
    m_target->TakeWrittenParts(m_fresh.get(), read.get());
    m_fresh.reset();
    ZOT_REPORT(3, "ZOT_SearchCtrl::Run: user configuration read again from %s", m_target->GetConfigFileName());
    return 1;
}
