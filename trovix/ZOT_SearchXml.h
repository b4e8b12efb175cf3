// ZOT_SearchXml: writes the self-tests' search command file — an XML search command that a test fills
// with its directories, options and rules, saves, and imports as a search command.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libqel/xml/ZOT_XmlExporter.h"

#include <cstdint>

class QEL_Config;

// The file is "trovix_test_command.xml" in the given folder, or in the process's private temporary
// folder (0700, made for the run); never under a fixed name in a shared folder. The file stays on disk after
// the writer is gone. Texts inserted by AddDirectories are escaped for XML.
class ZOT_SearchXml : public ZOT_XmlExporter {
public:
    static constexpr const char* FILE_NAME = "trovix_test_command.xml";
    static constexpr const char* COMMAND_NAME = "Trovix Test Command";

    // The valid flag is 1 once the path is built and the opening line written.
    explicit ZOT_SearchXml(QEL_Config* config, const char* folder = nullptr);
    ~ZOT_SearchXml() override;

    // Builds the file path (in the given folder when there is one); 0 (logged) when no temporary folder
    // can be had.
    int BuildFileName(const char* folder = nullptr);
    // <directories> with one <directory> per item of the list, in order. 1.
    int AddDirectories(const ZOT_List<uint32_t>* inputs);
    // <max-result> and <search-mode>. 1.
    int AddOptions(uint32_t maxResults, uint32_t searchMode);
    // Closes the command and writes the file; 0 when either fails.
    int SaveCommand();

    [[nodiscard]] const char* GetFilePath() const { return m_filePath; }

private:
    char m_filePath[4096] = {};
};
