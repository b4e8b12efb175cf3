// ZOT_ClsPluginFile: reads a classification plug-in data file (XML) into plain definitions.
#pragma once

#include "libqel/classify/ZOT_ClsModuleInfo.h"

#include <cstdint>
#include <string>
#include <vector>

// Plug-ins are data, never code. The file's root element is <classification-plugin> with the
// attributes name, version, date, time, author, status, icon, mode (a module mode name) and
// protected ('1'); it holds <group name='...'> elements, which hold <class name='...'> elements
// and further groups. A class holds one <rules> block in the vocabulary of search commands.
//
// Extension rules with the operator EQ are read here as well, so that classes made only of them
// can be matched by a table lookup instead of rule evaluation.
struct ZOT_ClsPluginClassDef {
    std::string name;
    std::vector<std::string> extensions; // upper-cased extensions of its EQ extension rules
    bool extensionsOnly = false;         // the rules are an OR (or single) block of EQ extension rules
    std::string rulesXml;                // the <rules> element as written, for the rule importer
};

struct ZOT_ClsPluginGroupDef {
    std::string name;
    std::vector<ZOT_ClsPluginClassDef> classes;
    std::vector<ZOT_ClsPluginGroupDef> groups;
};

class ZOT_ClsPluginFile {
public:
    // Limits that keep a damaged or hostile file from costing more than a plug-in should.
    static constexpr uint64_t kMaxFileSize = 8u << 20;
    static constexpr uint32_t kMaxDepth = 16;                 // nested group levels
    static constexpr uint32_t kMaxClasses = 65536;            // classes in one file
    static constexpr uint32_t kMaxXmlDepth = 64;              // element nesting of the whole document
    static constexpr uint32_t kMaxElements = 4 * kMaxClasses; // counted before the document is parsed

    ZOT_ClsPluginFile() = default;

    // Reads and checks the file. 0 with an error code (errno values: ENOENT/EACCES when it cannot
    // be read, EFBIG over the size limit, EINVAL for a malformed document or a name that does not
    // fit its field, E2BIG over a count or depth limit) and a logged message.
    int Load(const char* path, uint32_t* outError);
    // The same from text in memory (tests, embedded data); `origin` names it in messages.
    int LoadText(const char* text, size_t length, const char* origin, uint32_t* outError);

    [[nodiscard]] const ZOT_ClsModuleInfo& GetInfo() const { return m_info; }
    [[nodiscard]] const std::vector<ZOT_ClsPluginGroupDef>& GetGroups() const { return m_groups; }
    [[nodiscard]] uint32_t GetClassCount() const { return m_classCount; }
    // Why the last Load or LoadText failed, in words ("not a regular file", "malformed XML - ...").
    [[nodiscard]] const std::string& GetFailure() const { return m_failure; }

private:
    ZOT_ClsModuleInfo m_info;
    std::vector<ZOT_ClsPluginGroupDef> m_groups;
    uint32_t m_classCount = 0;
    std::string m_failure;
};
