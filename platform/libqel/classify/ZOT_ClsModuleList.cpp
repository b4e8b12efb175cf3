/*
 * Keeps an owned list of plug-in descriptions, filled from single descriptions, from another list,
 * or from a directory scan. A scan parses each candidate with ZOT_ClsPluginFile and keeps only its
 * description, not its groups and classes. All three paths end in AddModule, which hands a copy
 * over to the list.
 */
#include "libqel/classify/ZOT_ClsModuleList.h"

#include "libkor/log/ZOT_Report.h"
#include "libqel/classify/ZOT_ClsPluginFile.h"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

int ZOT_ClsModuleList::IsModuleExists(const char* name) const {
    if (!name || Count() == 0) return 0;
    return GetListItem(name) != nullptr;
}

int ZOT_ClsModuleList::GetModule(const char* name, ZOT_ClsModuleInfo** outInfo) const {
    if (!name || Count() == 0) return 0;
    return GetItem(name, outInfo);
}

int ZOT_ClsModuleList::AddModule(const ZOT_ClsModuleInfo& info) {
    // The copy stays owned here until the list has accepted it, so a refused one is freed on
    // return.
    auto copy = std::make_unique<ZOT_ClsModuleInfo>(info);
    if (!AddItemToTail(copy.get(), info.GetModuleName(), info.GetModuleId())) return 0;
    copy.release();
    return 1;
}

int ZOT_ClsModuleList::DeleteModule(const char* name) {
    return DeleteListRecord(GetListItem(name));
}

int ZOT_ClsModuleList::SetContent(const ZOT_ClsModuleList& source) {
    // Clearing first would destroy the source when both are the same list.
    if (&source == this) return 1;
    ClearAll();
    for (Item* item = source.GetHead(); item; item = item->GetNext()) {
        if (!item->GetData()) continue;
        if (!AddModule(*item->GetData())) return 0;
    }
    return 1;
}

int ZOT_ClsModuleList::Init(const char* dir) {
    ClearAll();
    DIR* d = dir && *dir ? opendir(dir) : nullptr;
    if (!d) {
        ZOT_REPORT(5, "ZOT_ClsModuleList::Init: cannot read plug-ins directory - %s", dir ? dir : "");
        return 0;
    }
    closedir(d);
    AddModulesFromDir(dir);
    return 1;
}

uint32_t ZOT_ClsModuleList::AddModulesFromDir(const char* dir) {
    if (!dir || !*dir) return 0;
    std::vector<std::string> files;
    if (DIR* d = opendir(dir)) {
        while (dirent* entry = readdir(d)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0)
                files.push_back(std::string(dir) + "/" + name);
        }
        closedir(d);
    }
    // The order also decides which of two loadable files with the same module name is kept: the
    // first path wins.
    std::sort(files.begin(), files.end()); // stable ids whatever the directory order
    uint32_t nextId = 0;
    // Ids 0, 4 and 2 already present give 5 here; an empty list gives 0.
    for (Item* item = GetHead(); item; item = item->GetNext())
        if (item->GetData() && item->GetData()->GetModuleId() >= nextId)
            nextId = item->GetData()->GetModuleId() + 1;
    uint32_t added = 0;
    for (const std::string& path : files) {
        ZOT_ClsPluginFile file;
        if (!file.Load(path.c_str(), nullptr)) continue;
        ZOT_ClsModuleInfo info = file.GetInfo();
        if (IsModuleExists(info.GetModuleName())) continue;
        info.SetModuleId(nextId);
        // The id advances only after a successful add, so skipped files leave no gaps.
        if (AddModule(info)) {
            ++nextId;
            ++added;
        }
    }
    return added;
}
