// ZOT_ClsActionRunner: carries out a classify command's process mode on the files of one class:
// link, copy, move, move and link, execute, delete, or compress them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ZOT_ClsCommand;
class ZOT_FileOpFacts;
class ZOT_FileOpSink;

// Destinations are below the embedded copy command's destination folder, in a folder named after the
// class ('/' in a class name becomes '_'; "." and ".." are refused): links, copies and moved files go
// into it, archives are "<class>.zip" beside it. The program of the execute mode is the command's
// action value split into words (no shell), run once per file with the file's path as last argument;
// a run counts as done when it exits with 0 within the time-out. Delete follows the embedded delete
// command (wipe). Classify alone does nothing and reports nothing done.
class ZOT_ClsActionRunner {
public:
    static constexpr uint32_t EXECUTE_TIMEOUT_MS = 60000;

    ZOT_ClsActionRunner(ZOT_ClsCommand* command, ZOT_FileOpSink* sink) : m_command(command), m_sink(sink) {}

    // inputs: (type 0 a folder / 1 a file, absolute path). facts: what the search knew of each input,
    // by its place (null or shorter: nothing known, then no link on an input's path is followed);
    // every mode but link and execute reaches its inputs through ZOT_FileOpGate with them. done gets
    // one flag per input. 1 when every input was done.
    int RunClass(const char* className, const std::vector<std::pair<uint32_t, std::string>>& inputs,
                 std::vector<uint8_t>* done, const std::vector<ZOT_FileOpFacts>* facts = nullptr);

    // The folder name of a class: '/' replaced by '_'; empty for "", "." and "..".
    [[nodiscard]] static std::string ClassFolderName(const char* className);

private:
    int ClassFolder(const std::string& name, std::string* folder);
    int Passes(const std::string& path, uint32_t type, const ZOT_FileOpFacts* facts);
    int Link(const std::string& folder, const std::string& path);
    int Execute(const std::string& path);

    ZOT_ClsCommand* m_command;
    ZOT_FileOpSink* m_sink;
};
