// ZOT_ClsModule: a loaded classification plug-in: its description, class tree and file matching.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libkor/containers/ZOT_NameHashTable.h"
#include "libkor/threads/ZOT_Event.h"
#include "libqel/base/QEL_OwnedList.h"
#include "libqel/classify/ZOT_ClsClass.h"
#include "libqel/classify/ZOT_ClsClassGroup.h"
#include "libqel/classify/ZOT_ClsModuleInfo.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_FileTask;
class ZOT_ClsPluginFile;
struct ZOT_ClsPluginGroupDef;

// The module owns its classes (class list) and its top-level groups (group list; each group owns its
// child groups). Loading reads a plug-in data file (ZOT_ClsPluginFile): every class gets the rule
// list written in the file, and classes made only of EQ extension rules also enter an extension table,
// so most files are matched with one lookup. A file belongs to the first class, in file order, that
// matches it. Copies are deep. Not thread-safe for changes; a loaded module may be read (matched) by
// several threads at once.
class ZOT_ClsModule : public ZOT_ClsModuleInfo {
public:
    ZOT_ClsModule(QEL_Config* config = nullptr, QEL_ConfigUser* userOptions = nullptr,
                  ZOT_ConfigObj* params = nullptr);
    ~ZOT_ClsModule() override;
    ZOT_ClsModule(const ZOT_ClsModule& other);
    ZOT_ClsModule& operator=(const ZOT_ClsModule& other);

    void Destroy() override { delete this; }
    // 1 when the module can classify: a name, a known mode, classes for a manual module and a
    // master group for the modes that need one.
    int Validate() override;

    // Replaces the content by the plug-in file's. 0 with an error code (see ZOT_ClsPluginFile::Load, or
    // EINVAL when a class's rules cannot be imported); the module is then empty.
    int Load(const char* path, uint32_t* outError);
    // The same from text (tests, embedded data).
    int LoadText(const char* text, size_t length, const char* origin, uint32_t* outError);
    // Loads the module an entry of a plug-in list describes: from its file, or, when the entry names
    // no file, from the plug-in of that name in the plug-ins directories (pluginsDir first, may be
    // null). The entry's module id is kept. 0 with an error code (ENOENT when no plug-in has that
    // name, else as Load) and a logged message; 0 with EINVAL when the loaded module does not
    // validate (the module then holds it, for inspection).
    int Init(const ZOT_ClsModuleInfo& info, const char* pluginsDir, uint32_t* outError);
    // Deletes every class and group.
    void ClearAll();

    [[nodiscard]] ZOT_SearchRuleFactory* GetRuleFactory() { return &m_ruleFactory; }
    [[nodiscard]] ZOT_List<ZOT_ClsClassGroup*>* GetGroupList() { return &m_groups; }
    [[nodiscard]] const ZOT_List<ZOT_ClsClassGroup*>* GetGroupList() const { return &m_groups; }
    [[nodiscard]] ZOT_List<ZOT_ClsClass*>* GetClassList() { return &m_classes; }
    [[nodiscard]] const ZOT_List<ZOT_ClsClass*>* GetClassList() const { return &m_classes; }

    // Lookups of the module's own lists, from the head, first match; 0 and out untouched for a null
    // name or no match. Ids are the lists' item ids.
    [[nodiscard]] int IsClassExists(const char* name) const;
    int GetClass(const char* name, ZOT_ClsClass** out) const;
    int GetClass(uint32_t itemId, ZOT_ClsClass** out) const;
    [[nodiscard]] int IsGroupExists(const char* name) const;
    int GetGroup(const char* name, ZOT_ClsClassGroup** out) const;
    int GetGroup(uint32_t itemId, ZOT_ClsClassGroup** out) const;

    // A group anywhere in the tree by its full name ("Top/Child"), or a top-level group by its name.
    [[nodiscard]] ZOT_ClsClassGroup* FindGroup(const char* fullName) const;

    // The class a file belongs to, or null. The name alone decides for extension classes; other
    // classes evaluate their rules against the task, when one is given.
    [[nodiscard]] ZOT_ClsClass* MatchFile(const char* fileName, ZOT_FileTask* task = nullptr) const;
    // 1 when the file falls into the category: the class of that name when className is not empty,
    // otherwise any class in the group (full name or top-level name) or below it.
    [[nodiscard]] int IsFileInCategory(const char* fileName, const char* groupName, const char* className,
                                       ZOT_FileTask* task = nullptr) const;

    // The facts (ZOT_FILE_INFO_* bits) that the rules of the classes decided by rules read: what the
    // scanner must fetch for MatchFile to see what those rules see.
    [[nodiscard]] uint32_t GetRuleFileInfoFlags() const;
    // Number of classes that need rule evaluation (not matched by extension alone).
    [[nodiscard]] uint32_t GetRuleClassCount() const { return static_cast<uint32_t>(m_ruleClasses.size()); }
    // File order of a class (0-based), or 0xFFFFFFFF.
    [[nodiscard]] uint32_t GetClassOrder(const ZOT_ClsClass* cls) const;

private:
    struct BuildState {
        const char* origin = "";
        uint32_t nextGroupId = 0;
        uint32_t nextOrder = 0;
        uint32_t itemId = 0;
    };
    int Build(const ZOT_ClsPluginFile& file, const char* origin, uint32_t* outError);
    int BuildGroup(const ZOT_ClsPluginGroupDef& def, ZOT_ClsClassGroup* parent, BuildState& st);
    void CopyFrom(const ZOT_ClsModule& other);
    void RebuildIndexes();

    uint64_t m_words[4] = {};
    ZOT_Event m_event;
    QEL_Config* m_config;
    QEL_ConfigUser* m_userOptions;
    ZOT_ConfigObj* m_params;
    ZOT_SearchRuleFactory m_ruleFactory;
    // Every category rule made on the module looks its group or class up by name: with tens of
    // thousands of them, a hash instead of a walk from the head (the same first match).
    template <class T> class IndexedList : public QEL_OwnedList<T> {
    public:
        IndexedList() { this->IndexItems(); }
    };
    IndexedList<ZOT_ClsClassGroup> m_groups;
    IndexedList<ZOT_ClsClass> m_classes;
    std::unique_ptr<ZOT_NameHashTable<ZOT_ClsClass*>> m_classTable;
    uint32_t m_word1 = 0;
    uint32_t m_word2 = 0;

    // Upper-cased extension -> first class (file order) that lists it.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, ZOT_ClsClass*, TextHash, std::equal_to<>> m_byExtension;
    // Classes decided by rule evaluation, in file order.
    std::vector<ZOT_ClsClass*> m_ruleClasses;
    // File order of each class.
    std::unordered_map<const ZOT_ClsClass*, uint32_t> m_order;
    // Extensions of each extension class (kept for copies and index rebuilds).
    std::unordered_map<const ZOT_ClsClass*, std::vector<std::string>> m_extensions;
};
