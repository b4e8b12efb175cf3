/*
 * Holds the result of a whole classification: totals, a list of class results and a tree of groups
 * that refer to those same class results. The difficult part is copying, since a copied group tree
 * at first still points at the source's classes. CopyFrom therefore copies the classes first,
 * notes which copy stands for which original, and then redirects the copied groups.
 */
#include "libqel/classify/ZOT_ClsResultsModule.h"

#include "libqel/base/QEL_Text.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

ZOT_ClsResultsModule::~ZOT_ClsResultsModule() {
    ClearAll();
}

ZOT_ClsResultsModule::ZOT_ClsResultsModule(const ZOT_ClsResultsModule& other) : ZOT_Object(other) {
    CopyFrom(other);
}

ZOT_ClsResultsModule& ZOT_ClsResultsModule::operator=(const ZOT_ClsResultsModule& other) {
    // CopyFrom begins by clearing this object, so assigning it to itself would wipe the source.
    if (this != &other) {
        ZOT_Object::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

// Groups go before classes because their class lists point at the class results. The module name
// and the two words are not reset here; CopyFrom overwrites them itself.
void ZOT_ClsResultsModule::ClearAll() {
    m_groups.ClearAll();
    m_classes.ClearAll();
    m_totalFiles = 0;
    m_totalSpace = 0;
    m_filterFiles = 0;
    m_filterSpace = 0;
    m_maxFileNameLength = 0;
}

namespace {

// Points the class lists of a copied group tree at the copy's class results.
void Remap(ZOT_ClsResultsGroup* group,
           const std::unordered_map<const ZOT_ClsResultsClass*, ZOT_ClsResultsClass*>& map) {
    // The tree is walked with an explicit stack instead of recursion, so deep nesting does not use
    // up the call stack. The order of visits does not matter, as each group is redirected
    // independently.
    std::vector<ZOT_ClsResultsGroup*> pending{group};
    while (!pending.empty()) {
        ZOT_ClsResultsGroup* g = pending.back();
        pending.pop_back();
        for (auto* item = g->GetClassList()->GetHead(); item; item = item->GetNext()) {
            auto found = map.find(item->GetData());
            // A class that is not in the map keeps its old pointer.
            if (found != map.end()) item->SetData(found->second);
        }
        for (auto* item = g->GetGroupList()->GetHead(); item; item = item->GetNext())
            if (item->GetData()) pending.push_back(item->GetData());
    }
}

} // namespace

void ZOT_ClsResultsModule::CopyFrom(const ZOT_ClsResultsModule& other) {
    ClearAll();
    m_totalFiles = other.m_totalFiles;
    m_totalSpace = other.m_totalSpace;
    m_filterFiles = other.m_filterFiles;
    m_filterSpace = other.m_filterSpace;
    m_maxFileNameLength = other.m_maxFileNameLength;
    memcpy(m_moduleName, other.m_moduleName, sizeof(m_moduleName));
    m_word1 = other.m_word1;
    m_word2 = other.m_word2;
    std::unordered_map<const ZOT_ClsResultsClass*, ZOT_ClsResultsClass*> map;
    for (auto* item = other.m_classes.GetHead(); item; item = item->GetNext()) {
        // The unique_ptr owns the copy until the list has accepted it, so a refused append frees
        // it. The map gets an entry only after success, so it never leads to a copy that was
        // deleted. List entries without data are carried over as null.
        std::unique_ptr<ZOT_ClsResultsClass> copy(item->GetData() ? new ZOT_ClsResultsClass(*item->GetData())
                                                                  : nullptr);
        if (m_classes.AddItemToTail(copy.get(), item->GetName(), item->GetId())) {
            map.emplace(item->GetData(), copy.get());
            copy.release();
        }
    }
    // Items are added above with the ids they had in the source. Carrying the next id over as well
    // lets the copy go on numbering where the source would.
    m_classes.SetNextItemId(other.m_classes.GetNextItemId());
    for (auto* item = other.m_groups.GetHead(); item; item = item->GetNext()) {
        std::unique_ptr<ZOT_ClsResultsGroup> copy(item->GetData() ? new ZOT_ClsResultsGroup(*item->GetData())
                                                                  : nullptr);
        // Must come after the class loop, which fills the map, and covers the child groups too,
        // since copying a group copies its whole subtree.
        if (copy) Remap(copy.get(), map);
        if (m_groups.AddItemToTail(copy.get(), item->GetName(), item->GetId())) copy.release();
    }
    m_groups.SetNextItemId(other.m_groups.GetNextItemId());
}

void ZOT_ClsResultsModule::SetModuleName(const char* text) {
    QEL_SetText(m_moduleName, text);
}

int ZOT_ClsResultsModule::AddClass(ZOT_ClsResultsClass* resultsClass, uint32_t* outItemId) {
    return resultsClass &&
           ZOT_ClsAppendNamed(m_classes, resultsClass, resultsClass->GetClassName(), outItemId);
}

int ZOT_ClsResultsModule::AddGroup(ZOT_ClsResultsGroup* group, uint32_t* outItemId) {
    return group && ZOT_ClsAppendNamed(m_groups, group, group->GetGroupName(), outItemId);
}

int ZOT_ClsResultsModule::GetClass(const char* name, ZOT_ClsResultsClass** out) const {
    return name ? m_classes.GetItem(name, out) : 0;
}

int ZOT_ClsResultsModule::GetClass(uint32_t itemId, ZOT_ClsResultsClass** out) const {
    return m_classes.GetItem(itemId, out);
}

int ZOT_ClsResultsModule::GetGroup(const char* name, ZOT_ClsResultsGroup** out) const {
    return name ? m_groups.GetItem(name, out) : 0;
}

int ZOT_ClsResultsModule::GetGroup(uint32_t itemId, ZOT_ClsResultsGroup** out) const {
    return m_groups.GetItem(itemId, out);
}

// Returns 0 and changes nothing when no files are left. The filtered counters move only for a
// filtered file, and only while their count is above 0.
int ZOT_ClsResultsModule::RemoveFileSize(int filtered, uint64_t size) {
    if (m_totalFiles == 0) return 0;
    --m_totalFiles;
    m_totalSpace -= size;
    if (filtered && m_filterFiles > 0) {
        --m_filterFiles;
        m_filterSpace -= size;
    }
    return 1;
}

// A null file still counts as one file removed, with size 0: the file count drops and the space
// stays.
int ZOT_ClsResultsModule::RemoveFile(int filtered, const tagQEL_FILE_EX* file) {
    return RemoveFileSize(filtered, file ? file->size : 0);
}
