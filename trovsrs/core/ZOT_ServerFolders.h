// ZOT_ServerFolders: the one rule for the folders the server writes its reports into and serves them from,
// and for those it reads its web files and plug-ins from, asked on every road that sets one (the start, a
// reload, the web's options form and restore, the control port's configuration uploads and imports), so
// that what the next start would refuse is refused when it is set, in the same words.
#pragma once

#include <string>

class QEL_Config;

class ZOT_ServerFolders {
public:
    // The state folder (key, first-start password, state file, journals) and the configuration folder
    // (product configuration, control port key and certificate): neither is ever handed out.
    ZOT_ServerFolders(std::string stateDir, std::string configDir);
    // Those of a running server: its root folder and the folder of its product configuration file.
    explicit ZOT_ServerFolders(const QEL_Config& product);

    // Why the server may not keep (and serve) its reports in path, or "" when it may: it is not the state
    // or configuration folder nor holds one (a folder inside them, as the default reports folder, may be),
    // and it belongs to the server's account, writable by no other, nor are the folders it lies in.
    [[nodiscard]] std::string ReportsFault(const std::string& path) const;
    // Why the server may not read its web files or plug-ins from path, or "" when it may: the same, but
    // root may own the folder (the installed files are root's).
    [[nodiscard]] std::string CodeFault(const std::string& path) const;
    // The one refusal every road gives for a fault of ReportsFault ("The reports folder /srv holds the
    // state folder /srv/trovix: refused; ...").
    static std::string ReportsRefusal(const char* what, const std::string& path, const std::string& fault);
    // The refusal of a configuration that would put its reports in next instead of current, or "" when it
    // may: an unchanged folder is not asked again (the start asked).
    [[nodiscard]] std::string ReportsChangeRefusal(const std::string& current, const std::string& next) const;
    // The same for a fault of CodeFault.
    static std::string CodeRefusal(const char* what, const std::string& path, const std::string& fault);

    // Whether path is the state or configuration folder or lies below one (links resolved): what a
    // search never enters.
    [[nodiscard]] bool IsSealed(const std::string& path) const;
    [[nodiscard]] const std::string& GetStateDir() const { return m_stateDir; }
    [[nodiscard]] const std::string& GetConfigDir() const { return m_configDir; }

    // path with the links of its longest existing part resolved, lexically normal; "" when it is empty.
    static std::string Resolve(const std::string& path);

private:
    // "is the state folder", "holds the configuration folder /etc/trovix", or "".
    [[nodiscard]] std::string HoldsOwnFiles(const std::string& path) const;

    std::string m_stateDir;  // resolved
    std::string m_configDir; // resolved
};
