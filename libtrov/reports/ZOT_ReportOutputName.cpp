/*
 * Gives exported reports their file names in one folder and carries each from staging to its final
 * name through m_drop. Open comes first; a report is then written to the path from Stage and
 * finished with Place or Discard. These three calls find the staged file by its k = 0 name, so
 * they must be given the same id and extension.
 */
#include "libtrov/reports/ZOT_ReportOutputName.h"

#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kMaxSuffix = 10000;

// Temporary files of report files written in place by earlier versions ("trovix_report_....tmp-XXXXXX").
void RemoveOldTemporaries(const std::string& dir) {
    // The names are gathered first and removed after closedir, so the folder does not change while
    // it is being read.
    std::vector<std::string> targets;
    if (DIR* handle = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(handle)) {
            const char* mark = strstr(entry->d_name, ".tmp-");
            // The 11 characters are ".tmp-" and six more: "trovix_report_000012.csv.tmp-Ab12Cd"
            // yields the target "trovix_report_000012.csv".
            if (strncmp(entry->d_name, "trovix_report_", 14) == 0 && mark && strlen(mark) == 11)
                targets.emplace_back(entry->d_name, static_cast<size_t>(mark - entry->d_name));
        }
        closedir(handle);
    }
    for (const std::string& target : targets)
        ZOT_ReplaceFile::RemoveLeftovers(dir.c_str(), target.c_str());
}

} // namespace

// Id 42 with "csv" gives "trovix_report_000042.csv" for k = 0 and "trovix_report_000042-2.csv" for
// k = 2; a seven-digit id is kept whole.
std::string ZOT_ReportOutputName::NameOf(uint32_t reportId, const char* extension, uint32_t k) {
    char name[256];
    if (k == 0)
        snprintf(name, sizeof(name), "trovix_report_%.6lu.%s", static_cast<unsigned long>(reportId), extension);
    else
        snprintf(name, sizeof(name), "trovix_report_%.6lu-%lu.%s", static_cast<unsigned long>(reportId),
                 static_cast<unsigned long>(k), extension);
    return name;
}

int ZOT_ReportOutputName::Open(const std::string& dir) {
    // The names said to the user are whole paths.
    char path[4096] = {};
    if (!ZOT_NormalizePath(dir.c_str(), path, sizeof(path), ZOT_NORMALIZE_ABSOLUTE)) {
        errno = ENAMETOOLONG;
        return 0;
    }
    if (!m_drop.Open(path)) return 0;
    RemoveOldTemporaries(path);
    return 1;
}

void ZOT_ReportOutputName::SweepLeftovers(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ZOT_DropFolder::RemoveLeftovers(fd);
    close(fd);
    RemoveOldTemporaries(dir);
}

std::string ZOT_ReportOutputName::Stage(uint32_t reportId, const char* extension) const {
    return m_drop.GetStagePath(NameOf(reportId, extension, 0).c_str());
}

uint32_t ZOT_ReportOutputName::Place(uint32_t reportId, const char* extension, std::string* path) {
    return m_drop.Place(
        NameOf(reportId, extension, 0).c_str(), [&](uint32_t k) { return NameOf(reportId, extension, k); },
        kMaxSuffix, path);
}

void ZOT_ReportOutputName::Discard(uint32_t reportId, const char* extension) {
    m_drop.Unstage(NameOf(reportId, extension, 0).c_str());
}
