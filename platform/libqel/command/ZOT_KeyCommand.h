// ZOT_KeyCommand: one keyboard shortcut of the client, a key text bound to one of its commands.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>

class ZOT_ConfigObj;

// Command ids 0-22 (the table in ZOT_KeyCommand.cpp); 14 is a free slot without command ("INV").
class ZOT_KeyCommand : public ZOT_Object {
public:
    static constexpr uint32_t KEY_SIZE = 260;
    static constexpr uint32_t COMMAND_COUNT = 23;

    ZOT_KeyCommand() = default;
    ZOT_KeyCommand(uint32_t cmdId, const char* key);

    [[nodiscard]] uint32_t GetCmdId() const { return m_cmdId; }
    void SetCmdId(uint32_t id) { m_cmdId = id; }
    [[nodiscard]] const char* GetKey() const { return m_key; }
    // Bounded copy (at most KEY_SIZE - 1 bytes); null gives "".
    void SetKey(const char* key);

    // The command name of an id: "ABOUT" ... "EXIT"; "INV" for 14 and every id above 22.
    [[nodiscard]] static const char* GetCmdName(uint32_t id);
    // The id of a command name (exact, case-sensitive); 0xFFFFFFFF for "INV", unknown names and null.
    [[nodiscard]] static uint32_t GetCmdIdByName(const char* name);
    // The name of this record's command.
    [[nodiscard]] const char* GetName() const { return GetCmdName(m_cmdId); }

    // Fields "CmdId" and "Key".
    int Serialize(ZOT_ConfigObj* object) const;
    int Deserialize(const ZOT_ConfigObj* object);

    template <class V, class Self> static void VisitFields(V& v, Self& self) {
        v.Field("CmdId", self.m_cmdId);
        v.Field("Key", self.m_key);
    }

private:
    uint32_t m_cmdId = 0;
    char m_key[KEY_SIZE] = {};
};
