/*
 * Checks that a guard knows a directory by device and inode together, and answers AGAIN_ROOT when
 * either visit passed true.
 */
#include "libqel/engine/QEL_DirGuard.h"

#include <gtest/gtest.h>

TEST(QEL_DirGuard, SecondVisitsAreToldApart) {
    QEL_DirGuard guard;
    EXPECT_EQ(guard.Enter(1, 100, false), QEL_DirGuard::FIRST);
    EXPECT_EQ(guard.Enter(1, 100, false), QEL_DirGuard::AGAIN);
    EXPECT_EQ(guard.Enter(2, 100, false), QEL_DirGuard::FIRST); // same inode on another device
    EXPECT_EQ(guard.Enter(1, 100, true), QEL_DirGuard::AGAIN_ROOT);
    EXPECT_EQ(guard.Enter(3, 7, true), QEL_DirGuard::FIRST);
    EXPECT_EQ(guard.Enter(3, 7, false), QEL_DirGuard::AGAIN_ROOT);
    // Repeats are not counted: only 1/100, 2/100 and 3/7 are held.
    EXPECT_EQ(guard.GetCount(), 3u);
    guard.Clear();
    EXPECT_EQ(guard.GetCount(), 0u);
    EXPECT_EQ(guard.Enter(1, 100, false), QEL_DirGuard::FIRST);
}
