// ZOT_NetMessage: one message of the control protocol — control code and flags, a command name and a
// payload tree. Requests carry the operation's name; replies are named "OK" or "ERR".
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Object.h"
#include "libkor/net/ZOT_NetFrame.h"

#include <cstdint>
#include <memory>
#include <vector>

// Not thread-safe; a message belongs to one caller at a time. The payload is owned by the message.
class ZOT_NetMessage : public ZOT_Object {
public:
    ZOT_NetMessage();
    explicit ZOT_NetMessage(const char* name);
    ~ZOT_NetMessage() override = default;
    // Copies both header words, the sequence id, the name and a deep copy of the payload (an encoded
    // payload is shared).
    ZOT_NetMessage(const ZOT_NetMessage& other);
    ZOT_NetMessage& operator=(const ZOT_NetMessage& other);

    // Names the message and empties its payload; code and flags return to an operation's (1, 0).
    void Init(const char* name);

    [[nodiscard]] uint32_t GetControlCode() const { return m_controlCode; }
    void SetControlCode(uint32_t code) { m_controlCode = code; }
    [[nodiscard]] uint32_t GetControlFlags() const { return m_controlFlags; }
    void SetControlFlags(uint32_t flags) { m_controlFlags = flags; }
    [[nodiscard]] const char* GetCommandName() const { return m_commandName; }
    // Copies at most 63 characters and terminates; null gives "".
    void SetCommandName(const char* name);
    [[nodiscard]] ZOT_ConfigObj* GetData() { return &m_data; }
    [[nodiscard]] const ZOT_ConfigObj* GetData() const { return &m_data; }
    // A payload already in the codec's form (ZOT_ConfigCodec, the root object included), sent instead of
    // GetData()'s tree: one encoding shared, read-only, by many replies. Null: the tree is sent. Init
    // drops it.
    void SetEncodedData(std::shared_ptr<const std::vector<uint8_t>> encoded) {
        m_encoded = std::move(encoded);
    }
    [[nodiscard]] const std::shared_ptr<const std::vector<uint8_t>>& GetEncodedData() const {
        return m_encoded;
    }
    // The frame's sequence id: set by the transport when it sends a request or receives a message;
    // a reply goes out with its request's id.
    [[nodiscard]] uint32_t GetSequenceId() const { return m_sequenceId; }
    void SetSequenceId(uint32_t id) { m_sequenceId = id; }

private:
    uint32_t m_controlCode = ZOT_NET_CODE_COMMAND;
    uint32_t m_controlFlags = 0;
    char m_commandName[64] = {};
    ZOT_ConfigObj m_data{""};
    std::shared_ptr<const std::vector<uint8_t>> m_encoded;
    uint32_t m_sequenceId = 0;
};
