/*
 * Fills the list with default sounds or from a configuration object. Both ways empty the list
 * before adding, hold each new sound in a unique_ptr and let go of it only once AddSound took it,
 * so a failure frees the sound that was not added.
 */
#include "libqel/admin/ZOT_SoundList.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"

#include <memory>
#include <new>

namespace {

struct DefaultSound {
    uint32_t type;
    const char* file;
    const char* description;
};

constexpr DefaultSound kDefaultSounds[] = {
    {ZOT_SOUND_SEARCH_COMPLETED, "/usr/share/sounds/freedesktop/stereo/complete.oga", "Search Completed"},
    {ZOT_SOUND_SEARCH_FAILED, "/usr/share/sounds/freedesktop/stereo/dialog-warning.oga", "Search Failed"},
    {ZOT_SOUND_ERROR_MESSAGE, "/usr/share/sounds/freedesktop/stereo/dialog-error.oga", "Error Message"},
};

} // namespace

int ZOT_SoundList::AddSound(ZOT_Sound* sound) {
    // The item id is the type at this moment; a later SetType on the sound does not change the id
    // it is found under.
    return sound && AddItemToTail(sound, sound->GetType());
}

int ZOT_SoundList::Init(const QEL_Config* config) {
    // Before the null check, so a null config gives 0 and an empty list.
    ClearAll();
    if (!config) return 0;
    uint32_t product = config->GetProductType();
    if (product != QEL_PRODUCT_DESKTOP && product != QEL_PRODUCT_DESKTOP_PRO) return 1;
    for (const DefaultSound& row : kDefaultSounds) {
        auto sound = std::unique_ptr<ZOT_Sound>(new (std::nothrow) ZOT_Sound());
        if (!sound) return 0;
        sound->SetType(row.type);
        sound->SetEnabled(1);
        sound->SetFileName(row.file);
        sound->SetDescription(row.description);
        if (!AddSound(sound.get())) return 0;
        // The list owns the sound now; without the release it would be deleted twice.
        sound.release();
    }
    return 1;
}

int ZOT_SoundList::Serialize(ZOT_ConfigObj* obj) const {
    return SerializeRecords(
        obj, [](const ZOT_Sound& sound, ZOT_ConfigObj* child) { return sound.Serialize(child); });
}

int ZOT_SoundList::Deserialize(const ZOT_ConfigObj* obj) {
    // Null leaves the present sounds alone, while a child that does not read empties the list.
    if (!obj) return 0;
    ClearAll();
    int ok = ForEachChild(obj, [&](const ZOT_ConfigObj* child) {
        auto sound = std::unique_ptr<ZOT_Sound>(new (std::nothrow) ZOT_Sound());
        if (!sound || !sound->Deserialize(child) || !AddSound(sound.get())) {
            ZOT_REPORT(5, "ZOT_SoundList::Deserialize: invalid sound - %s", child->GetName());
            return 0;
        }
        sound.release();
        return 1;
    });
    if (!ok) ClearAll();
    return ok;
}
