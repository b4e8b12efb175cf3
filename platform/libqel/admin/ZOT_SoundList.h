// ZOT_SoundList: the event sounds of a user configuration; owns its sounds.
#pragma once

#include "libqel/admin/ZOT_Sound.h"
#include "libqel/base/QEL_OwnedList.h"

#include <cstdint>

class QEL_Config;
class ZOT_ConfigObj;

// Items: data = the sound (owned), id = the sound type, no name.
class ZOT_SoundList : public QEL_OwnedList<ZOT_Sound> {
public:
    ZOT_SoundList() = default;

    int GetSound(uint32_t id, ZOT_Sound** sound) const { return GetItem(id, sound); }

    // Replaces the list by the default sounds of the configuration's product (the desktop editions
    // have one per event; the others none). 1 also when the product has none.
    virtual int Init(const QEL_Config* config);

    // Appends a sound under its type as item id; 0 for null or when memory runs out (not taken over).
    int AddSound(ZOT_Sound* sound);

    // One child object per sound, named by its item id.
    int Serialize(ZOT_ConfigObj* obj) const;
    // Replaces the sounds by those of obj; 0, list emptied, when one does not read.
    int Deserialize(const ZOT_ConfigObj* obj);
};
