// ZOT_ClsModuleList: the classification plug-ins of a user profile, by name.
#pragma once

#include "libqel/base/QEL_OwnedList.h"
#include "libqel/classify/ZOT_ClsModuleInfo.h"

// Owns its module descriptions: they are deleted with the list or by DeleteModule/ClearAll.
// Each item is named with the module's name and carries the module id as its item id.
class ZOT_ClsModuleList : public QEL_OwnedList<ZOT_ClsModuleInfo> {
public:
    ZOT_ClsModuleList() = default;
    ZOT_ClsModuleList(const ZOT_ClsModuleList&) = delete;
    ZOT_ClsModuleList& operator=(const ZOT_ClsModuleList&) = delete;

    void Destroy() override { delete this; }

    // 1 when an item is named exactly `name`; 0 for a null name or an empty list.
    [[nodiscard]] int IsModuleExists(const char* name) const;
    // The module of the first item named exactly `name`; 0 (out untouched) when absent.
    int GetModule(const char* name, ZOT_ClsModuleInfo** outInfo) const;

    // Appends a copy of the description under its name and module id; 0 when memory runs out.
    int AddModule(const ZOT_ClsModuleInfo& info);
    // Deletes the first module of this name with its item; 0 when absent.
    int DeleteModule(const char* name);
    // ClearAll (of the owned list) deletes every module and item.

    // Makes the list an independent copy of another (every description copied).
    int SetContent(const ZOT_ClsModuleList& source);

    // Replaces the list by the plug-ins of the directory (ids from 0 in file-name order). 0 when the
    // directory cannot be read (the list is then empty).
    int Init(const char* dir);

    // Adds a description for every plug-in file (*.xml) of the directory whose name is not yet in
    // the list; ids continue after the highest id present. Returns the number added.
    uint32_t AddModulesFromDir(const char* dir);
};
