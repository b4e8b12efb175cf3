// ScopedStdin: standard input of the process reads a given text while the object lives (a program's
// password line), and is put back afterwards.
#pragma once

#include "common/FileBytes.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

class ScopedStdin {
public:
    explicit ScopedStdin(const std::string& text) {
        const std::string file = m_dir.Path() + "/stdin";
        EXPECT_TRUE(test_files::WriteAll(file, text));
        m_saved = dup(0);
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        dup2(fd, 0);
        close(fd);
        clearerr(stdin);
    }
    ~ScopedStdin() {
        dup2(m_saved, 0);
        close(m_saved);
        clearerr(stdin);
    }
    ScopedStdin(const ScopedStdin&) = delete;
    ScopedStdin& operator=(const ScopedStdin&) = delete;

private:
    TempDir m_dir;
    int m_saved = -1;
};
