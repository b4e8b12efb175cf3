/*
 * Decides whether a directory entry still carries the size and modification time recorded for it.
 * PathMatches validates and splits a path, opens its folder without following links below the
 * search root, and passes the entry's lstat to Matches for the comparison.
 */
#include "libqel/fileops/ZOT_FileOpFacts.h"

#include "libkor/system/ZOT_Clock.h"
#include "libqel/fileops/ZOT_FileOpPath.h"

#include <climits>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool FactsSame(const ZOT_FileOpFacts& f, const struct stat& st) {
    return static_cast<uint64_t>(st.st_size) == f.size &&
           ZOT_AbsTimeFromUnix(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec)) == f.modified;
}

} // namespace

int ZOT_FileOpFacts::Matches(int dirFd, const char* name, const struct stat& st) const {
    if (!known || S_ISDIR(st.st_mode) || FactsSame(*this, st)) return 1;
    struct stat followed;
    // A search that followed links found what the link leads to.
    return S_ISLNK(st.st_mode) && fstatat(dirFd, name, &followed, 0) == 0 && FactsSame(*this, followed) ? 1
                                                                                                        : 0;
}

int ZOT_FileOpFacts::PathMatches(const char* path) const {
    char checked[PATH_MAX];
    char dir[PATH_MAX];
    const char* name = nullptr;
    uint32_t error = 0;
    if (!path || !ZOT_FileOpPath::Check(path, checked, sizeof checked, &error) ||
        !ZOT_FileOpPath::Split(checked, dir, sizeof dir, &name))
        return 1;
    // Looked at as the delete will: a link on the way is a change too.
    std::string link;
    const int fd = ZOT_FileOpPath::OpenFolderBelow(searchRoot, dir, &link);
    // An empty link means the folder is gone or could not be opened, which counts as a match; a
    // filled one names the obstacle met on the way and counts as a change.
    if (fd < 0) return link.empty() ? 1 : 0;
    struct stat st;
    // A failed stat gives 1 as well, and the short circuit keeps Matches from reading an unfilled
    // st.
    const int matches = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || Matches(fd, name, st);
    close(fd);
    return matches;
}
