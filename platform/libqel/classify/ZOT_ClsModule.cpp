/*
 * Builds a tree of groups and classes from a plug-in file and decides which class a given file
 * belongs to. Load and LoadText parse the definition and pass it to Build, which empties the
 * module, creates the groups recursively and then derives the lookup indexes; Init adds finding
 * the plug-in and validating the result. MatchFile uses those indexes, and IsFileInCategory checks
 * its answer against a group and class name. The order and extension maps are keyed by class
 * pointer, so they have to be filled before the indexes are rebuilt and emptied together with the
 * classes.
 */
#include "libqel/classify/ZOT_ClsModule.h"

#include "libkor/log/ZOT_Report.h"
#include "libqel/classify/ZOT_ClsKeyBuilder.h"
#include "libqel/classify/ZOT_ClsPluginFile.h"
#include "libqel/classify/ZOT_ClsPluginRegistry.h"
#include "libqel/xml/ZOT_XmlFile.h"
#include "libqel/xml/ZOT_XmlParser.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

ZOT_ClsModule::ZOT_ClsModule(QEL_Config* config, QEL_ConfigUser* userOptions, ZOT_ConfigObj* params)
    : m_config(config), m_userOptions(userOptions), m_params(params), m_ruleFactory(userOptions, 1),
      m_classTable(std::make_unique<ZOT_NameHashTable<ZOT_ClsClass*>>()) {}

ZOT_ClsModule::~ZOT_ClsModule() {
    ClearAll();
}

// The copy gets its own groups and classes through CopyFrom, but the config, user options and
// params pointers are shared with the source.
ZOT_ClsModule::ZOT_ClsModule(const ZOT_ClsModule& other)
    : ZOT_ClsModuleInfo(other), m_config(other.m_config), m_userOptions(other.m_userOptions),
      m_params(other.m_params), m_ruleFactory(other.m_userOptions, 1),
      m_classTable(std::make_unique<ZOT_NameHashTable<ZOT_ClsClass*>>()) {
    CopyFrom(other);
}

ZOT_ClsModule& ZOT_ClsModule::operator=(const ZOT_ClsModule& other) {
    // CopyFrom starts by clearing this module, so assigning a module to itself would wipe the
    // source before it is read.
    if (this != &other) {
        ZOT_ClsModuleInfo::operator=(other);
        m_config = other.m_config;
        m_userOptions = other.m_userOptions;
        m_params = other.m_params;
        CopyFrom(other);
    }
    return *this;
}

// The indexes and maps hold plain class pointers, so they are emptied along with the lists; an
// entry left behind would refer to a class that is gone.
void ZOT_ClsModule::ClearAll() {
    m_groups.ClearAll();
    m_classes.ClearAll();
    m_classTable = std::make_unique<ZOT_NameHashTable<ZOT_ClsClass*>>();
    m_byExtension.clear();
    m_ruleClasses.clear();
    m_order.clear();
    m_extensions.clear();
}

namespace {

// Walks a group tree (iteratively) and calls fn for every group.
template <class Fn> void ForEachGroup(const ZOT_List<ZOT_ClsClassGroup*>& top, Fn fn) {
    // Taking from the back means groups are not visited in file order, so fn must not depend on
    // it. The subgroups are read after fn returns, so fn has to leave the group in place.
    std::vector<ZOT_ClsClassGroup*> pending;
    for (auto* item = top.GetHead(); item; item = item->GetNext())
        if (item->GetData()) pending.push_back(item->GetData());
    while (!pending.empty()) {
        ZOT_ClsClassGroup* g = pending.back();
        pending.pop_back();
        fn(g);
        for (auto* item = g->GetGroupList()->GetHead(); item; item = item->GetNext())
            if (item->GetData()) pending.push_back(item->GetData());
    }
}

// 1 when a category rule sits anywhere in the rules.
int HasCategoryRule(const ZOT_SearchRuleList* list) {
    for (auto* item = list->GetRuleList()->GetHead(); item; item = item->GetNext()) {
        const ZOT_SearchRule* rule = item->GetData();
        if (!rule) continue;
        // A nested list is searched in turn, so a category rule is found at any depth.
        if (const auto* nested = dynamic_cast<const ZOT_SearchRuleList*>(rule)) {
            if (HasCategoryRule(nested)) return 1;
        } else if (rule->GetRuleType() == ZOT_RULE_CATEGORY) {
            return 1;
        }
    }
    return 0;
}

} // namespace

// Classes are copied first, noting which copy stands for which source class; then the groups are
// copied and their class pointers exchanged through that map. A failed copy marks the module
// invalid but does not stop the rest.
void ZOT_ClsModule::CopyFrom(const ZOT_ClsModule& other) {
    ClearAll();
    memcpy(m_words, other.m_words, sizeof(m_words));
    m_word1 = other.m_word1;
    m_word2 = other.m_word2;
    std::unordered_map<const ZOT_ClsClass*, ZOT_ClsClass*> map;
    for (auto* item = other.m_classes.GetHead(); item; item = item->GetNext()) {
        std::unique_ptr<ZOT_ClsClass> copy(item->GetData() ? new ZOT_ClsClass(*item->GetData()) : nullptr);
        if (copy && !copy->IsValid()) SetValid(0);
        // The copy is released only once the list has accepted it; otherwise the unique_ptr frees
        // it. Passing the source's item id keeps lookups by id the same in both modules.
        if (m_classes.AddItemToTail(copy.get(), item->GetName(), item->GetId())) {
            map.emplace(item->GetData(), copy.get());
            auto order = other.m_order.find(item->GetData());
            if (order != other.m_order.end()) m_order.emplace(copy.get(), order->second);
            auto exts = other.m_extensions.find(item->GetData());
            if (exts != other.m_extensions.end()) m_extensions.emplace(copy.get(), exts->second);
            copy.release();
        } else {
            SetValid(0);
        }
    }
    // Carrying the counter over keeps later additions from reusing an id that a copied item
    // already has.
    m_classes.SetNextItemId(other.m_classes.GetNextItemId());
    for (auto* item = other.m_groups.GetHead(); item; item = item->GetNext()) {
        std::unique_ptr<ZOT_ClsClassGroup> copy(item->GetData() ? new ZOT_ClsClassGroup(*item->GetData())
                                                                : nullptr);
        if (m_groups.AddItemToTail(copy.get(), item->GetName(), item->GetId()))
            copy.release();
        else
            SetValid(0);
    }
    m_groups.SetNextItemId(other.m_groups.GetNextItemId());
    // The copied groups refer to the source's classes: point them (and the classes back) at the copies.
    ForEachGroup(m_groups, [&map](ZOT_ClsClassGroup* g) {
        for (auto* item = g->GetClassList()->GetHead(); item; item = item->GetNext()) {
            auto found = map.find(item->GetData());
            if (found == map.end()) continue;
            item->SetData(found->second);
            found->second->SetGroup(g);
        }
    });
    RebuildIndexes();
}

// Works only from the class list, the order map and the extension map, so it can be run again
// after any change to them.
void ZOT_ClsModule::RebuildIndexes() {
    m_classTable = std::make_unique<ZOT_NameHashTable<ZOT_ClsClass*>>();
    m_byExtension.clear();
    m_ruleClasses.clear();
    std::vector<std::pair<uint32_t, ZOT_ClsClass*>> ordered;
    for (auto* item = m_classes.GetHead(); item; item = item->GetNext()) {
        ZOT_ClsClass* cls = item->GetData();
        if (!cls) continue;
        if (cls->GetClassName()) m_classTable->AddItem(cls, cls->GetClassName());
        auto order = m_order.find(cls);
        // A class without a recorded order sorts last, and the stable sort keeps such classes in
        // list order.
        ordered.emplace_back(order == m_order.end() ? 0xFFFFFFFF : order->second, cls);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [order, cls] : ordered) {
        auto exts = m_extensions.find(cls);
        // Having an extension entry is what marks a class as decided by extension alone; the
        // others have their rules evaluated in MatchFile.
        if (exts == m_extensions.end()) {
            m_ruleClasses.push_back(cls);
            continue;
        }
        // Classes come in ascending order and emplace leaves an existing key alone, so an
        // extension listed by classes 2 and 5 stays with 2.
        for (const std::string& ext : exts->second)
            m_byExtension.emplace(ext, cls); // the first class keeps an extension
    }
}

// The former groups and classes are dropped even when the new file cannot be read, so a failed
// load leaves none behind.
int ZOT_ClsModule::Load(const char* path, uint32_t* outError) {
    ZOT_ClsPluginFile file;
    if (!file.Load(path, outError)) {
        ClearAll();
        return 0;
    }
    return Build(file, path, outError);
}

int ZOT_ClsModule::LoadText(const char* text, size_t length, const char* origin, uint32_t* outError) {
    ZOT_ClsPluginFile file;
    if (!file.LoadText(text, length, origin, outError)) {
        ClearAll();
        return 0;
    }
    return Build(file, origin, outError);
}

// The counters in st run through the whole recursion, so group ids and class orders do not repeat
// between branches. A group's own classes are numbered before those of its subgroups. On 0 the
// tree is left half built, and Build clears it.
int ZOT_ClsModule::BuildGroup(const ZOT_ClsPluginGroupDef& def, ZOT_ClsClassGroup* parent, BuildState& st) {
    auto owned = std::make_unique<ZOT_ClsClassGroup>();
    ZOT_ClsClassGroup* group = owned.get();
    group->SetGroupName(def.name.c_str());
    group->SetGroupId(st.nextGroupId++);
    // A top-level group goes into the module's list, a nested one into its parent. It is linked
    // before it is filled, so from here on a failure leaves it to ClearAll.
    int linked =
        parent ? parent->AddGroup(group) : m_groups.AddItemToTail(group, def.name.c_str(), &st.itemId);
    if (!linked) return 0;
    owned.release();
    for (const ZOT_ClsPluginClassDef& cdef : def.classes) {
        auto cls = std::make_unique<ZOT_ClsClass>(m_userOptions);
        cls->SetClassName(cdef.name.c_str());
        uint32_t order = st.nextOrder++;
        cls->SetClassId(order);
        ZOT_XmlParser parser;
        ZOT_XmlFile xml;
        uint32_t error = 0;
        // The steps depend on one another from left to right: the root exists only after parsing,
        // and the import needs the root.
        if (!parser.LoadXmlText(cdef.rulesXml.data(), cdef.rulesXml.size(), &xml, &error) || !xml.GetRoot() ||
            !cls->GetRuleList()->ImportXml(xml.GetRoot(), &m_ruleFactory)) {
            ZOT_REPORT(5, "ZOT_ClsModule::Load: cannot import the rules of class %s (%s)", cdef.name.c_str(),
                       st.origin);
            return 0;
        }
        // A class decided by file categories would classify through the registry while it loads the module.
        if (HasCategoryRule(cls->GetRuleList())) {
            ZOT_REPORT(5, "ZOT_ClsModule::Load: the rules of class %s refer to file categories (%s)",
                       cdef.name.c_str(), st.origin);
            return 0;
        }
        // An extension class skips Init because MatchFile does not evaluate its rules. A failed
        // Init for a rule class is reported, but the class stays and loading goes on.
        if (cdef.extensionsOnly)
            m_extensions.emplace(cls.get(), cdef.extensions);
        else if (!cls->GetRuleList()->Init(m_config, m_userOptions, m_params))
            ZOT_REPORT(4, "ZOT_ClsModule::Load: the rules of class %s cannot be used (%s)", cdef.name.c_str(),
                       st.origin);
        // Keyed by the pointer before the list takes the class. If the list refuses it, the entry
        // outlives the class until Build calls ClearAll.
        m_order.emplace(cls.get(), order);
        cls->SetGroup(group);
        if (!m_classes.AddItemToTail(cls.get(), cdef.name.c_str(), &st.itemId)) return 0;
        // The class list now holds the class and the group gets a plain pointer, so a failed
        // AddClass must not delete it here.
        ZOT_ClsClass* c = cls.release();
        if (!group->AddClass(c)) return 0;
    }
    for (const ZOT_ClsPluginGroupDef& sub : def.groups)
        if (!BuildGroup(sub, group, st)) return 0;
    return 1;
}

// A file name in info is used as it is; the plug-in directory is searched by module name only when
// that is empty. The error is ENOENT for a plug-in not found, the loader's own code for a failed
// load and EINVAL for a failed validation. In the last case the loaded content stays, so the
// caller has to go by the result.
int ZOT_ClsModule::Init(const ZOT_ClsModuleInfo& info, const char* pluginsDir, uint32_t* outError) {
    std::string path = info.GetFileName();
    if (path.empty() && !ZOT_ClsPluginRegistry::FindPluginFile(info.GetModuleName(), pluginsDir, &path)) {
        const std::string unloadable = ZOT_ClsPluginRegistry::DescribeUnloadable(pluginsDir);
        if (unloadable.empty())
            ZOT_REPORT(5, "ZOT_ClsModule::Init: cannot find plug-in - %s", info.GetModuleName());
        else
            ZOT_REPORT(5, "ZOT_ClsModule::Init: cannot find plug-in - %s (plug-in files that do not load: %s)",
                       info.GetModuleName(), unloadable.c_str());
        if (outError) *outError = ENOENT;
        return 0;
    }
    uint32_t error = 0;
    if (!Load(path.c_str(), &error)) {
        ZOT_REPORT(5, "ZOT_ClsModule::Init: cannot load plug-in - %s", path.c_str());
        if (outError) *outError = error;
        return 0;
    }
    SetModuleId(info.GetModuleId());
    if (!Validate()) {
        ZOT_REPORT(5, "ZOT_ClsModule::Init: invalid plug-in - %s", path.c_str());
        if (outError) *outError = EINVAL;
        return 0;
    }
    return 1;
}

int ZOT_ClsModule::Build(const ZOT_ClsPluginFile& file, const char* origin, uint32_t* outError) {
    ClearAll();
    // The assignment below replaces the whole module info, the id included, so the id is saved and
    // put back.
    uint32_t id = GetModuleId();
    ZOT_ClsModuleInfo::operator=(file.GetInfo());
    SetModuleId(id);
    if (!*GetFileName()) SetFileName(origin);
    BuildState st;
    st.origin = origin ? origin : "";
    for (const ZOT_ClsPluginGroupDef& def : file.GetGroups()) {
        // One bad class or group rejects the whole plug-in, so no partly built tree is left for
        // lookups.
        if (!BuildGroup(def, nullptr, st)) {
            ClearAll();
            if (outError) *outError = EINVAL;
            return 0;
        }
    }
    // Has to wait until all groups are built, since class order and extension ownership are
    // settled across the whole file.
    RebuildIndexes();
    return 1;
}

// Beyond the base checks, a manual module needs at least one class, and a module that requires a
// master group needs at least one top-level group.
int ZOT_ClsModule::Validate() {
    if (!ZOT_ClsModuleInfo::Validate()) return 0;
    if (GetMode() == ZOT_CLS_MODULE_MANUAL && m_classes.Count() == 0) return 0;
    if (IsMasterGroupRequired() && m_groups.Count() == 0) return 0;
    return 1;
}

int ZOT_ClsModule::IsClassExists(const char* name) const {
    return name && m_classes.GetListItem(name) != nullptr;
}

int ZOT_ClsModule::GetClass(const char* name, ZOT_ClsClass** out) const {
    return name ? m_classes.GetItem(name, out) : 0;
}

// itemId is the id of the list entry, not the class id that BuildGroup sets from the class order.
int ZOT_ClsModule::GetClass(uint32_t itemId, ZOT_ClsClass** out) const {
    return m_classes.GetItem(itemId, out);
}

int ZOT_ClsModule::IsGroupExists(const char* name) const {
    return name && m_groups.GetListItem(name) != nullptr;
}

int ZOT_ClsModule::GetGroup(const char* name, ZOT_ClsClassGroup** out) const {
    return name ? m_groups.GetItem(name, out) : 0;
}

int ZOT_ClsModule::GetGroup(uint32_t itemId, ZOT_ClsClassGroup** out) const {
    return m_groups.GetItem(itemId, out);
}

// For "A/B" the first pass finds A among the top-level groups and the second finds B in A's own
// list. A component that is not found ends the search with null, as does empty input.
ZOT_ClsClassGroup* ZOT_ClsModule::FindGroup(const char* fullName) const {
    if (!fullName || !*fullName) return nullptr;
    // Component by component from the top; names never hold '/' (the plug-in reader refuses them).
    const char* part = fullName;
    const ZOT_List<ZOT_ClsClassGroup*>* level = &m_groups;
    ZOT_ClsClassGroup* group = nullptr;
    while (true) {
        const char* slash = strchr(part, '/');
        std::string name(part, slash ? static_cast<size_t>(slash - part) : strlen(part));
        group = nullptr;
        if (!level->GetItem(name.c_str(), &group) || !group) return nullptr;
        if (!slash) return group;
        level = group->GetGroupList();
        part = slash + 1;
    }
}

uint32_t ZOT_ClsModule::GetClassOrder(const ZOT_ClsClass* cls) const {
    auto found = m_order.find(cls);
    return found == m_order.end() ? 0xFFFFFFFF : found->second;
}

// Extension classes add nothing here, because matching them needs the file name alone.
uint32_t ZOT_ClsModule::GetRuleFileInfoFlags() const {
    uint32_t flags = 0;
    for (ZOT_ClsClass* cls : m_ruleClasses) {
        uint32_t one = 0;
        cls->GetRuleList()->GetFileInfoFlags(&one);
        flags |= one;
    }
    return flags;
}

// With an extension class of order 5 and rule classes of order 2, 4 and 7, the rules of 2 and 4
// are tried and 7 ends the loop, leaving the extension class. Without a task no rules can run, so
// the extension alone decides.
ZOT_ClsClass* ZOT_ClsModule::MatchFile(const char* fileName, ZOT_FileTask* task) const {
    char ext[260];
    // The lookup succeeds only if the plug-in's extensions are stored in the same form as the
    // label built here.
    ZOT_ClsKeyBuilder::BuildExtensionLabel(fileName, ext, sizeof(ext));
    ZOT_ClsClass* candidate = nullptr;
    auto found = m_byExtension.find(std::string_view(ext));
    if (found != m_byExtension.end()) candidate = found->second;
    if (m_ruleClasses.empty() || !task) return candidate;
    // A rule class that comes earlier in the file wins over the extension class.
    uint32_t limit = candidate ? GetClassOrder(candidate) : 0xFFFFFFFF;
    for (ZOT_ClsClass* cls : m_ruleClasses) {
        // The rule classes are sorted by order, so the first one at or past the limit rules out
        // the rest.
        if (GetClassOrder(cls) >= limit) break;
        // Evaluate answers 1 only for a match; a file the rules cannot decide is not in the class.
        uint32_t error = 0;
        if (cls->GetRuleList()->Evaluate(task, nullptr, 0, &error)) return cls;
    }
    return candidate;
}

// The file is matched once, and its single class is then tested against both names. An unknown
// group gives 0, and the class name has to match exactly, including case.
int ZOT_ClsModule::IsFileInCategory(const char* fileName, const char* groupName, const char* className,
                                    ZOT_FileTask* task) const {
    ZOT_ClsClass* cls = MatchFile(fileName, task);
    if (!cls) return 0;
    const ZOT_ClsClassGroup* wanted = groupName && *groupName ? FindGroup(groupName) : nullptr;
    if (groupName && *groupName && !wanted) return 0;
    if (className && *className && (!cls->GetClassName() || strcmp(cls->GetClassName(), className) != 0))
        return 0;
    // Without a group the class name, already compared above, decides; with neither name given the
    // answer is 0.
    if (!wanted) return className && *className ? 1 : 0;
    // Walking up through the parents makes a class in "A/B" count for "A" as well.
    for (const ZOT_ClsClassGroup* g = cls->GetGroup(); g; g = g->GetParentGroup())
        if (g == wanted) return 1;
    return 0;
}
