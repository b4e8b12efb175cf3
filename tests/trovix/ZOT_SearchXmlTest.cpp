/*
 * Builds a search command file with ZOT_SearchXml, then checks where it lands and, for the default
 * folder, that ZOT_SearchCommand imports the same values. The content is added first and reaches
 * the importer only through SaveCommand.
 */
#include "trovix/ZOT_SearchXml.h"

#include "common/TempDir.h"
#include "libkor/containers/ZOT_ListItem.h"
#include "libkor/files/ZOT_TempFile.h"
#include "libqel/command/ZOT_SearchCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

TEST(ZOT_SearchXmlTest, CommandFileLivesInThePrivateFolderAndReadsBack) {
    char folder[260] = {};
    ASSERT_TRUE(ZOT_GetTempDir(folder, sizeof(folder), 1));
    ZOT_SearchXml xml(nullptr);
    ASSERT_EQ(1u, xml.IsValid());
    EXPECT_EQ(std::string(folder) + "/trovix_test_command.xml", xml.GetFilePath());
    struct stat st {};
    ASSERT_EQ(0, stat(folder, &st));
    EXPECT_EQ(0700u, st.st_mode & 0777) << "never a shared folder";

    ZOT_List<uint32_t> dirs(0);
    // Characters that XML reserves: unless they are escaped on writing and restored on import, the
    // names compared below would differ.
    const char* const names[] = {"/tmp/Tom & Jerry", "/tmp/a<b>c", "/tmp/it's \"quoted\""};
    for (const char* name : names)
        dirs.AddItemToTail(0u, name);
    EXPECT_EQ(1, xml.AddDirectories(&dirs));
    EXPECT_EQ(1, xml.AddOptions(250, 2));
    // The rules go in as ready markup, and the single name element is the one rule counted at the
    // end.
    xml.AddString(1, "<rules>");
    xml.AddString(2, "<name op='WILDCARD'>*.TXT</name>");
    xml.AddString(1, "</rules>");
    ASSERT_EQ(1, xml.SaveCommand());

    ZOT_SearchCommand command;
    ASSERT_EQ(1, command.ImportXml(nullptr, xml.GetFilePath()));
    EXPECT_STREQ("Trovix Test Command", command.GetName());
    EXPECT_EQ(250u, command.GetMaxSearchResult());
    EXPECT_EQ(2u, command.GetSearchMode());
    // Must stop the test on a mismatch, since the loop indexes names, which has three entries.
    ASSERT_EQ(3u, command.GetInputs()->Count());
    uint32_t i = 0;
    for (auto* item = command.GetInputs()->GetHead(); item; item = item->GetNext(), ++i)
        EXPECT_STREQ(names[i], item->GetName());
    EXPECT_EQ(1u, command.GetSearchRules()->GetRuleCount());
}

TEST(ZOT_SearchXmlTest, CommandFileInTheGivenFolder) {
    TempDir folder;
    ZOT_SearchXml xml(nullptr, folder.Path().c_str());
    ASSERT_EQ(1u, xml.IsValid());
    EXPECT_EQ(folder.Path() + "/trovix_test_command.xml", xml.GetFilePath());
    // No directories or rules are added here, and saving must still succeed.
    EXPECT_EQ(1, xml.AddOptions(1000, 2));
    ASSERT_EQ(1, xml.SaveCommand());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path() + "/trovix_test_command.xml"));
}
