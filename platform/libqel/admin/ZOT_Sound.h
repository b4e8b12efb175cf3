// ZOT_Sound: one event sound of a user configuration (which event, which file, on or off).
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>

class ZOT_ConfigObj;

// Events that can play a sound.
enum : uint32_t {
    // These values are saved as the sound's type and serve as item ids in the sound list, so
    // renumbering them would tie stored sounds to other events.
    ZOT_SOUND_SEARCH_COMPLETED = 1,
    ZOT_SOUND_SEARCH_FAILED = 2,
    ZOT_SOUND_ERROR_MESSAGE = 3,
};

// Plain record with its texts in fixed buffers, so each object takes more than 4 KB.
class ZOT_Sound : public ZOT_Object {
public:
    ZOT_Sound() = default;
    ZOT_Sound(const ZOT_Sound&) = default;
    ZOT_Sound& operator=(const ZOT_Sound&) = default;

    [[nodiscard]] uint32_t GetType() const { return m_type; }
    void SetType(uint32_t type) { m_type = type; }
    [[nodiscard]] int IsEnabled() const { return m_enabled; }
    void SetEnabled(int enabled) { m_enabled = enabled; }
    [[nodiscard]] const char* GetFileName() const { return m_fileName; }
    void SetFileName(const char* name) { QEL_SetText(m_fileName, name); }
    [[nodiscard]] const char* GetDescription() const { return m_description; }
    void SetDescription(const char* text) { QEL_SetText(m_description, text); }

    int Serialize(ZOT_ConfigObj* obj) const;
    int Deserialize(const ZOT_ConfigObj* obj);

private:
    // 0 is none of the events above: no event chosen yet.
    uint32_t m_type = 0;
    int m_enabled = 0;
    char m_fileName[4096] = {};
    char m_description[260] = {};
};
