#include "libqel/fileops/ZOT_FileOpFacts.h"

#include "libkor/system/ZOT_Clock.h"

#include <fcntl.h>
#include <sys/stat.h>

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
    return S_ISLNK(st.st_mode) && fstatat(dirFd, name, &followed, 0) == 0 && FactsSame(*this, followed) ? 1 : 0;
}

int ZOT_FileOpFacts::PathMatches(const char* path) const {
    struct stat st;
    if (!path || fstatat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) != 0) return 1;
    return Matches(AT_FDCWD, path, st);
}
