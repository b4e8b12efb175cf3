// ChildTempDir: for a forked child that ends with _exit, the product's private temporary folder it made.
#pragma once

#include "common/TempDir.h"
#include "libkor/files/ZOT_TempFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace test_dir {

// Removes the private temporary folder the product made in this process, if it made one (its parent's
// is not this process's). A forked child calls it before _exit, which skips the exit handler that would
// remove the folder and would leave it in $TMPDIR.
inline void RemoveChildTempDir() {
    char dir[4096];
    if (!ZOT_GetTempDir(dir, sizeof(dir), 0)) return;
    const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        RemoveBelow(fd);
        close(fd);
    }
    rmdir(dir);
}

} // namespace test_dir
