// ZOT_DropFolder: puts new files into a folder that others may write (a user's export folder, a shared
// reports folder) so that nothing there is ever followed or replaced. Each file is written whole into a
// private staging folder made inside the target folder (0700, ".trovix-stage-XXXXXX", held open), then
// given the first free name of the target folder by link, which replaces nothing, a link included.
// Write a staged file by its GetStagePath name with any writer (ZOT_ReplaceFile and the writers built
// on it): the name goes through the held staging folder, so no entry swapped in the target folder can
// redirect it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class ZOT_DropFolder {
public:
    ZOT_DropFolder() = default;
    // Removes the staging folder and whatever it still holds.
    ~ZOT_DropFolder();
    ZOT_DropFolder(const ZOT_DropFolder&) = delete;
    ZOT_DropFolder& operator=(const ZOT_DropFolder&) = delete;

    // Holds folder open (links in its own path are followed: the folder is the caller's choice),
    // removes the staging folders that ended writers left in it, and makes this one's. 1, or 0 with
    // errno set.
    int Open(const char* folder);
    // Why Open failed with code (its errno), for the user: strerror, or for EAGAIN the staging folder that
    // was swapped under it each time it was made.
    [[nodiscard]] std::string DescribeOpenError(int code) const;
    void Close();
    [[nodiscard]] int IsOpen() const { return m_stageFd >= 0 ? 1 : 0; }
    // The folder as Open was given it.
    [[nodiscard]] const std::string& GetFolder() const { return m_folder; }

    // The name a file to be placed is written to: name (a plain file name) in the staging folder,
    // through the held descriptor ("/proc/self/fd/<n>/<name>").
    [[nodiscard]] std::string GetStagePath(const char* name) const;
    // Removes a staged file that will not be placed.
    void Unstage(const char* name);

    // Gives the staged file name the first name of nameOf(0), nameOf(1), ... (up to tries; an empty
    // name ends the list) that nothing in the folder holds, and syncs the folder; the staged name goes.
    // 0 with *placed the folder's path of the new name, or the errno of the step that failed (EEXIST
    // when every name was taken): nothing is left in the folder then. ZOT_ERROR_OUTCOME_UNKNOWN when the
    // name given could not be taken back, or the folder's syncs kept failing: the file may be there, or
    // come back after a crash.
    uint32_t Place(const char* name, const std::function<std::string(uint32_t)>& nameOf, uint32_t tries,
                   std::string* placed);
    // After Place: 1 while the folder's entry of the placed name is still the file placed (not removed,
    // replaced, or swapped for a link).
    [[nodiscard]] int IsStillPlaced() const;
    // After Place: a path that reads the placed file itself, whatever its name holds now.
    [[nodiscard]] std::string GetPlacedReadPath() const;

    // The path a user knows for a path written through a held folder ("/proc/self/fd/<n>/<name>", as
    // GetStagePath and pinned folders give them): the folder's own path, and for a staging folder the
    // folder it places into, followed by the rest. Other paths as they are.
    static std::string GetShownPath(const std::string& path);
    // Removes the staging folders in folder that no live writer holds. The number removed.
    static uint32_t RemoveLeftovers(int folderFd);

    // Test seam: called with the folder and the name of each staging folder Open makes, before Open checks
    // that it is still its own (a test may swap it there). Empty restores normal opens. Process-wide.
    static void SetStageMadeHook(std::function<void(int folderFd, const char* stageName)> hook);

private:
    void ClosePlaced();

    std::string m_folder;
    int m_folderFd = -1;
    int m_stageFd = -1;
    std::string m_stageName;
    int m_placedFd = -1;
    std::string m_placedName;
    // The path of the last staging folder Open found swapped; kept past Close for DescribeOpenError.
    std::string m_swappedStage;
};
