/*
 * Decides whether a host and its shares can be searched, and copies, saves and loads them. A
 * refusal is a sentence to show and an empty string means accepted, so callers test for emptiness.
 * The checks run from cheap to thorough: empty text, control characters, length or form, and last
 * QEL_NormalizeSharePath, which judges whole share paths. A bare host or share name is therefore
 * completed to a path before it is passed on.
 */
#include "libqel/admin/ZOT_BatchHost.h"

#include "libkor/text/ZOT_Escape.h"
#include "libqel/base/QEL_Fields.h"
#include "libqel/network/QEL_SharePath.h"

#include <cstring>
#include <string_view>
#include <strings.h>

namespace {

// The limits of DNS names: 253 characters for the whole name and 63 for each label between dots.
constexpr size_t kHostNameMax = 253;
constexpr size_t kHostLabelMax = 63;

bool HasControl(std::string_view text) {
    // Read as unsigned, since with a signed char the bytes of UTF-8 letters would be negative and
    // count as control characters.
    for (const unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// The parts of a name between '/' and '\\': none may be empty, "." or "..".
bool HasDotOrEmptyPart(std::string_view text) {
    size_t start = 0;
    // The comparison includes the end of the text, so a trailing separator yields one more, empty
    // part: "docs/" splits into "docs" and "". An empty text counts as one empty part.
    while (start <= text.size()) {
        size_t end = text.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::string ZOT_BatchHost::HostRefusal(const char* host) {
    const std::string_view name(host ? host : "");
    if (name.empty()) return "The host name is empty.";
    const std::string shown = ZOT_EscapeLogName(std::string(name));
    if (HasControl(name)) return "The host name " + shown + " holds control characters.";
    // An address in brackets has colons of its own, so it skips the port split and the length test
    // and is left to the path check below.
    if (name.front() != '[') {
        const size_t colon = name.find(':');
        // "server:445" is measured as "server"; without a colon, substr takes the whole name.
        const std::string_view bare = name.substr(0, colon);
        bool longLabel = bare.size() > kHostNameMax;
        for (size_t start = 0; !longLabel && start <= bare.size();) {
            size_t dot = bare.find('.', start);
            if (dot == std::string_view::npos) dot = bare.size();
            longLabel = dot - start > kHostLabelMax;
            start = dot + 1;
        }
        if (longLabel)
            return "The host name " + shown + " is longer than a host name may be (" +
                   std::to_string(kHostNameMax) + " characters, " + std::to_string(kHostLabelMax) +
                   " between dots).";
    }
    char normal[4096];
    const std::string path = "//" + std::string(name);
    // A slash after the leading two means the name held more than a host, as "srv/docs" does. The
    // buffer is searched only once normalizing has succeeded.
    if (!QEL_NormalizeSharePath(path.c_str(), normal, sizeof(normal)) || strchr(normal + 2, '/'))
        return "The host name " + shown +
               " is no host name (letters, digits, '-', '.', '_', an optional :port, or an address in [ ]).";
    return {};
}

std::string ZOT_BatchHost::ShareRefusal(const char* share) {
    const std::string_view name(share ? share : "");
    if (name.empty()) return "The share name is empty.";
    const std::string shown = ZOT_EscapeLogName(std::string(name));
    if (HasControl(name)) return "The share name " + shown + " holds control characters.";
    const bool sharePath = QEL_IsSharePath(share) != 0;
    if (!sharePath && (name.front() == '/' || name.front() == '\\'))
        return "The share " + shown + " is a local folder: a batch searches network shares only.";
    // What follows the host of a share name, or the whole bare name, is the share and its folders.
    std::string_view rest = name;
    if (sharePath) {
        char normal[4096];
        if (!QEL_NormalizeSharePath(share, normal, sizeof(normal)))
            return "The share " + shown + " is no share name.";
        const size_t hostStart = strncasecmp(share, "smb://", 6) == 0 ? 6 : 2;
        const size_t afterHost = name.find_first_of("/\\", hostStart);
        if (afterHost == std::string_view::npos) return "The share " + shown + " names a host, not a share.";
        rest = name.substr(afterHost + 1);
    }
    // One trailing separator is allowed: "docs/" passes as "docs", while "docs//" keeps one and
    // fails on its empty part. "//srv/" leaves nothing and fails too.
    if (!rest.empty() && (rest.back() == '/' || rest.back() == '\\')) rest.remove_suffix(1);
    if (HasDotOrEmptyPart(rest))
        return "The share " + shown +
               " has an empty, \".\" or \"..\" part: name the share and its folders as they are.";
    if (!sharePath) {
        char normal[4096];
        // The host here is only a filler that turns the bare name into a full path for the check.
        const std::string path = "//host/" + std::string(name);
        if (!QEL_NormalizeSharePath(path.c_str(), normal, sizeof(normal)))
            return "The share " + shown + " is no share name.";
    }
    return {};
}

std::string ZOT_BatchHost::Refusal() const {
    std::string why = HostRefusal(m_hostName);
    // Stops at the first reason found, so a refused host name is reported before its shares are
    // looked at.
    for (auto* item = m_shares.GetHead(); why.empty() && item; item = item->GetNext())
        why = ShareRefusal(item->GetName());
    return why;
}

void ZOT_BatchHost::CopyFields(const ZOT_BatchHost& other) {
    m_hostId = other.m_hostId;
    memcpy(m_hostName, other.m_hostName, sizeof(m_hostName));
    memcpy(m_listFailure, other.m_listFailure, sizeof(m_listFailure));
    // ZOT_BatchCommand::CopyFields tests this flag and gives up its own copy when a host is
    // incomplete.
    if (!QEL_CopyValueList(&m_shares, other.m_shares)) SetValid(0);
}

int ZOT_BatchHost::Serialize(ZOT_ConfigObj* obj) const {
    return obj && obj->AddField("HostId", m_hostId) && obj->AddField("HostName", m_hostName) &&
           (!m_listFailure[0] || obj->AddField("ListFailure", m_listFailure)) &&
           QEL_SerializeValueList(obj, "Shares", m_shares);
}

int ZOT_BatchHost::Deserialize(const ZOT_ConfigObj* obj) {
    // Optional: a host from an older client, or one whose shares were listed, has none.
    m_listFailure[0] = 0;
    return obj && QEL_ReadField(obj, "HostId", &m_hostId) && QEL_ReadField(obj, "HostName", m_hostName) &&
           QEL_ReadField(obj, "ListFailure", m_listFailure) && QEL_DeserializeValueList(obj, "Shares", &m_shares);
}
