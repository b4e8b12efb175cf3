/*
 * Checks the record that describes one plug-in and the list that keeps such records. The record is
 * tested alone first: mode numbers and names, length limits, copies and validation. The list is
 * then filled by hand to check look-ups and ownership, and at last from temporary directories of
 * small XML files. There the expected counts and ids follow from the file names, the names inside
 * the files and what the list already held.
 */
#include "libqel/classify/ZOT_ClsModuleList.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "qel/ClsTestUtil.h"

#include <gtest/gtest.h>

TEST(ZOT_ClsModuleInfo, ModeNamesAndMasterGroups) {
    struct Case {
        uint32_t mode;
        const char* name;
        int master;
    };
    // Modes 0 to 12 are the defined ones. 13 and 0xFFFFFFFF lie past them and read as MANUAL with
    // no master group, so an unknown number still yields a usable name.
    const Case cases[] = {
        {0, "MANUAL", 0},     {1, "AUTO-EXTENSION", 1}, {2, "AUTO-USER", 1},       {3, "AUTO-CDATE", 0},
        {4, "AUTO-MDATE", 0}, {5, "AUTO-ADATE", 0},     {6, "AUTO-CHOUR", 1},      {7, "AUTO-MHOUR", 1},
        {8, "AUTO-AHOUR", 1}, {9, "AUTO-GROUP", 1},     {10, "AUTO-PROGRAM", 0},   {11, "AUTO-DACL", 0},
        {12, "AUTO-TDIR", 1}, {13, "MANUAL", 0},        {0xFFFFFFFF, "MANUAL", 0},
    };
    for (const Case& c : cases) {
        ZOT_ClsModuleInfo info;
        info.SetMode(c.mode);
        EXPECT_STREQ(ZOT_ClsModuleInfo::GetModeName(c.mode), c.name) << c.mode;
        EXPECT_EQ(info.IsMasterGroupRequired(), c.master) << c.mode;
        // The way back from name to number holds only for 0 to 12: 13 also reads as MANUAL, but
        // MANUAL maps to 0.
        if (c.mode <= 12) {
            EXPECT_EQ(ZOT_ClsModuleInfo::GetModeByName(c.name), c.mode);
        }
    }
    // Mode names are case-sensitive. A failed look-up gives 0xFFFFFFFF, since 0 is already the
    // answer for MANUAL.
    EXPECT_EQ(ZOT_ClsModuleInfo::GetModeByName("manual"), 0xFFFFFFFFu);
}

TEST(ZOT_ClsModuleInfo, TextsAreBoundedAndCopiesIndependent) {
    ZOT_ClsModuleInfo info;
    std::string longText(400, 'x');
    info.SetModuleName(longText.c_str());
    EXPECT_EQ(strlen(info.GetModuleName()), 259u);
    info.SetFileName("/p/a.xml");
    EXPECT_EQ(info.Validate(), 1);
    ZOT_ClsModuleInfo copy(info);
    info.SetModuleName("changed");
    EXPECT_EQ(strlen(copy.GetModuleName()), 259u);
    // The copy still has its name and file, so the mode just past 12 is what makes it invalid.
    copy.SetMode(13);
    EXPECT_EQ(copy.Validate(), 0);
    info.SetModuleName(nullptr);
    EXPECT_EQ(info.Validate(), 0);
}

TEST(ZOT_ClsModuleList, LookupsAndOwnership) {
    ZOT_ClsModuleList list;
    ZOT_ClsModuleInfo* out = nullptr;
    EXPECT_EQ(list.IsModuleExists("a"), 0);
    EXPECT_EQ(list.GetModule("a", &out), 0);

    ZOT_ClsModuleInfo info;
    info.SetModuleName("a");
    info.SetModuleId(7);
    ASSERT_EQ(list.AddModule(info), 1);
    // One record is reused for the three additions. The ids found below are therefore right only
    // if AddModule stores a copy.
    info.SetModuleName("b");
    info.SetModuleId(9);
    ASSERT_EQ(list.AddModule(info), 1);
    info.SetModuleName("a");
    info.SetModuleId(11);
    ASSERT_EQ(list.AddModule(info), 1);

    EXPECT_EQ(list.IsModuleExists(nullptr), 0);
    EXPECT_EQ(list.IsModuleExists("A"), 0);
    EXPECT_EQ(list.GetModule(nullptr, &out), 0);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(list.GetModule("a", &out), 1);
    EXPECT_EQ(out->GetModuleId(), 7u); // the first of two of that name
    EXPECT_EQ(list.GetListItem("b")->GetId(), 9u);

    ZOT_ClsModuleList copy;
    ASSERT_EQ(copy.SetContent(list), 1);
    // Only one of the two entries named "a" goes, so the list falls from 3 to 2 while the copy
    // keeps its 3.
    EXPECT_EQ(list.DeleteModule("a"), 1);
    ASSERT_EQ(copy.GetModule("a", &out), 1);
    EXPECT_EQ(out->GetModuleId(), 7u);
    EXPECT_EQ(copy.Count(), 3u);
    EXPECT_EQ(list.Count(), 2u);
}

TEST(ZOT_ClsModuleList, AddsThePlugInsOfADirectory) {
    clstest::TempDir dir;
    clstest::WriteFile(dir / "b.xml",
                       "<classification-plugin name='Beta'><group name='g'/></classification-plugin>");
    clstest::WriteFile(dir / "a.xml", "<classification-plugin name='Alpha'/>");
    clstest::WriteFile(dir / "broken.xml", "<classification-plugin");
    clstest::WriteFile(dir / "notes.txt", "<classification-plugin name='Text'/>");
    ZOT_ClsModuleList list;
    ZOT_ClsModuleInfo existing;
    existing.SetModuleName("Beta");
    existing.SetModuleId(4);
    ASSERT_EQ(list.AddModule(existing), 1);
    // Beta is already listed, broken.xml does not parse and notes.txt has another ending, which
    // leaves Alpha as the one addition.
    EXPECT_EQ(list.AddModulesFromDir(dir.Path().c_str()), 1u);
    ZOT_ClsModuleInfo* alpha = nullptr;
    ASSERT_EQ(list.GetModule("Alpha", &alpha), 1);
    // Numbering goes on from the id already present: 4 + 1 = 5.
    EXPECT_EQ(alpha->GetModuleId(), 5u);
    EXPECT_EQ(std::string(alpha->GetFileName()), dir / "a.xml");
    EXPECT_EQ(list.IsModuleExists("Text"), 0);
    EXPECT_EQ(list.AddModulesFromDir(nullptr), 0u);
}

TEST(ZOT_ClsModuleList, InitReplacesTheListByADirectory) {
    clstest::TempDir dir;
    clstest::WriteFile(dir / "b.xml",
                       "<classification-plugin name='Beta'><group name='g'/></classification-plugin>");
    clstest::WriteFile(dir / "a.xml", "<classification-plugin name='Alpha'/>");
    ZOT_ClsModuleList list;
    ZOT_ClsModuleInfo old;
    old.SetModuleName("Old");
    old.SetModuleId(9);
    ASSERT_EQ(list.AddModule(old), 1);
    ASSERT_EQ(list.Init(dir.Path().c_str()), 1);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.IsModuleExists("Old"), 0);
    ZOT_ClsModuleInfo* alpha = nullptr;
    ASSERT_EQ(list.GetModule("Alpha", &alpha), 1);
    EXPECT_EQ(alpha->GetModuleId(), 0u); // ids start again, in file-name order
    ZOT_CaptureLogSink log;
    EXPECT_EQ(list.Init((dir / "absent").c_str()), 0);
    // A failed Init leaves the list empty; the two entries of the call before are gone.
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_TRUE(log.Contains("ZOT_ClsModuleList::Init: cannot read plug-ins directory", 5));
}
