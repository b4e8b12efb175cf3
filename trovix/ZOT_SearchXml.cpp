/*
 * Builds a search command line by line and saves it under a path fixed at construction. The
 * constructor writes the opening element, the Add methods append blocks in call order, and
 * SaveCommand closes the element and writes the file, so it has to come last.
 */
#include "trovix/ZOT_SearchXml.h"

#include "libkor/containers/ZOT_ListItem.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_TempFile.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Escape.h"

#include <cinttypes>
#include <cstdio>
#include <string>

ZOT_SearchXml::ZOT_SearchXml(QEL_Config* config, const char* folder) : ZOT_XmlExporter(config) {
    m_valid = 0;
    m_filePath[0] = 0;
    // The path comes first: when it cannot be built, the opening line is not written and the valid
    // flag stays 0.
    if (BuildFileName(folder) && AddString(0, "<search name='%s'>", COMMAND_NAME)) m_valid = 1;
}

ZOT_SearchXml::~ZOT_SearchXml() = default;

int ZOT_SearchXml::BuildFileName(const char* given) {
    char folder[4096] = {};
    if (given && *given) {
        snprintf(folder, sizeof(folder), "%s", given);
    } else if (!ZOT_GetTempDir(folder, sizeof(folder), 1)) {
        ZOT_REPORT(5, "Cannot get temp directory");
        return 0;
    }
    // A folder "/tmp/a" gives "/tmp/a/trovix_test_command.xml" before the path is normalized into
    // m_filePath.
    std::string path = std::string(folder) + "/" + FILE_NAME;
    return ZOT_NormalizePath(path.c_str(), m_filePath, sizeof(m_filePath), 1) ? 1 : 0;
}

int ZOT_SearchXml::AddDirectories(const ZOT_List<uint32_t>* inputs) {
    AddString(1, "<directories>");
    if (inputs)
        for (auto* item = inputs->GetHead(); item; item = item->GetNext())
            AddString(2, "<directory>%s</directory>", ZOT_EscapeXml(item->GetName(), ZOT_XML_EXACT).c_str());
    AddString(1, "</directories>");
    return 1;
}

int ZOT_SearchXml::AddOptions(uint32_t maxResults, uint32_t searchMode) {
    AddString(1, "<max-result>%" PRIu32 "</max-result>", maxResults);
    AddString(1, "<search-mode>%" PRIu32 "</search-mode>", searchMode);
    return 1;
}

int ZOT_SearchXml::SaveCommand() {
    if (!AddString(0, "</search>")) return 0;
    uint32_t error = 0;
    return SaveFile(m_filePath, &error) ? 1 : 0;
}
