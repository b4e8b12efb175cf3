// ZOT_SizeActionResult: what one action of a disk space analysis did (kept with the report).
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>

// Status code and status text are independent fields: setting one leaves the other as it was, so a
// caller that changes the outcome has to set both.
class ZOT_SizeActionResult : public ZOT_Object {
public:
    // Deletes the object itself, so only instances made with new may be destroyed this way.
    void Destroy() override { delete this; }

    [[nodiscard]] uint32_t GetActionId() const { return m_actionId; }
    void SetActionId(uint32_t id) { m_actionId = id; }
    [[nodiscard]] uint32_t GetStatus() const { return m_status; }
    void SetStatus(uint32_t status) { m_status = status; }
    [[nodiscard]] const char* GetStatusString() const { return m_statusString; }
    void SetStatusString(const char* text) { QEL_SetText(m_statusString, text); }

private:
    uint32_t m_actionId = 0;
    uint32_t m_status = 0;
    char m_statusString[260] = {};
};
