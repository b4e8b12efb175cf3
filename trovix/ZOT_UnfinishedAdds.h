// ZOT_UnfinishedAdds: the commands this user's -server_add_command made on a server but could neither
// complete nor take back (the connection cut, the server's disk full), one small file each in the
// user's trovix folder. The next add of that name completes the very command recorded, never another
// of the same name: the server never hands an id out twice, and the add checks that nobody saved the
// command since.
#pragma once

#include <cstdint>
#include <string>

class ZOT_UnfinishedAdds {
public:
    // server: the fingerprint of the server's certificate (what this client pinned for it).
    explicit ZOT_UnfinishedAdds(std::string server);

    // Records that the command id, named name, was left at revision (its edit count then). 1 when
    // recorded.
    int Remember(uint32_t id, const char* name, uint32_t revision) const;
    // 1 with *revision when the command id of that name was recorded for this server.
    int Find(uint32_t id, const char* name, uint32_t* revision) const;
    // Drops the record of id (completed, taken back, or no longer what was left).
    void Forget(uint32_t id) const;

private:
    [[nodiscard]] std::string PathOf(uint32_t id) const;

    std::string m_server;
};
