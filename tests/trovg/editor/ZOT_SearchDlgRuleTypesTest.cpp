// Every rule type the editor's lines offer, end to end: the rule is composed in a rule line of the running
// editor, the command is exported to XML and run by the built trovix on a generated tree, and the files
// found are those the same rule, written by hand in an XML command, finds.
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqeg/rules/ZOT_SearchRuleControl.h"
#include "libqeg/rules/ZOT_SearchRuleControlEx.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrovg/editor/ZOT_SearchDlg.h"
#include "trovix/TrovixRun.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace modal_driver;

namespace rule_types_test {

// Appends the low 16 bits of v with the low byte first, whatever the byte order of the machine:
// 0x010F goes out as 0F 01.
void Put16(std::string* s, uint32_t v) {
    s->push_back(static_cast<char>(v & 0xFF));
    s->push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Low half first, then the high half, so the four bytes are little-endian as the "II" mark of the
// TIFF data announces: 26 goes out as 1A 00 00 00.
void Put32(std::string* s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A JPEG start, an APP1 segment with little-endian TIFF data whose IFD0 holds Make "Trovix", the end.
std::string JpegWithMake() {
    std::string tiff = "II";
    // The fixed TIFF number after the byte order mark. The 8 that follows is the offset of IFD0
    // counted from "II": 2 + 2 + 4 bytes.
    Put16(&tiff, 42);
    Put32(&tiff, 8);
    Put16(&tiff, 1); // IFD0 at 8: one entry, its text at 26
    // One entry takes twelve bytes: tag Make, type 2 (text), count 7 with the closing zero, and an
    // offset, because seven bytes do not fit the four-byte value field. That offset is 8 (header)
    // + 2 (entry count) + 12 (entry) + 4 (next IFD) = 26.
    Put16(&tiff, 0x010F);
    Put16(&tiff, 2);
    Put32(&tiff, 7);
    Put32(&tiff, 26);
    // Zero as the offset of a next IFD ends the chain. These four bytes are part of the 26 above;
    // without them the text would start at 22.
    Put32(&tiff, 0);
    // The explicit length keeps the closing zero, which a string built from the literal alone
    // would lose. The same goes for the two zeros after "Exif" below.
    tiff += std::string("Trovix\0", 7);
    const std::string app1 = std::string("Exif\0\0", 6) + tiff;
    std::string jpeg = "\xFF\xD8\xFF\xE1";
    // A JPEG segment length counts its own two bytes but not the marker, and is written high byte
    // first, unlike the TIFF data: 6 + 33 + 2 = 41, so 00 29.
    const size_t length = app1.size() + 2;
    jpeg.push_back(static_cast<char>(length >> 8));
    jpeg.push_back(static_cast<char>(length & 0xFF));
    return jpeg + app1 + "\xFF\xD9";
}

// The generated tree; old.txt was last read and written on 2001-01-01.
struct Tree {
    // Writes files on three levels, with contents and names that let the rules tell them apart: a
    // hidden name, one long name, one large file, one with Exif data. Changing a file here can
    // change which cases match it.
    explicit Tree(const std::string& root) : dir(root) {
        std::filesystem::create_directories(dir + "/sub/deep");
        Write("alpha.txt", "hello world\n");
        Write("beta.log", std::string(2000, 'x'));
        Write(".hidden.txt", "secret");
        Write("photo.jpg", JpegWithMake());
        Write("song.mp3", "ID3");
        Write("old.txt", "old");
        Write("readonly.dat", "ro");
        Write("sub/gamma.bin", std::string("\x01\x02MZ\x90\x00", 6) + "binary");
        Write("sub/deep/delta_long_name.md", "delta");
        // Comes after the write, since a file without write permission could not be opened for
        // writing by an ordinary user.
        chmod((dir + "/readonly.dat").c_str(), 0444);
        // The first entry is the access time, the second the modification time. The change time
        // cannot be set this way and stays at the present, so the "Today" rule on it holds for
        // old.txt as well.
        timespec times[2] = {{978350400, 0}, {978350400, 0}}; // 2001-01-01 12:00 UTC
        utimensat(AT_FDCWD, (dir + "/old.txt").c_str(), times, 0);
        // Has to equal the number of Write() calls above: the test expects exactly this many files
        // from rules marked all and fewer from the others.
        count = 9;
    }
    // A void function of its own because ASSERT macros return from the function they stand in,
    // which a constructor does not allow. A failure leaves just this call; the constructor goes on
    // with the next file.
    void Write(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(trovix_test::WriteAll(dir + "/" + name, bytes));
    }
    std::string dir;
    size_t count = 0;
};

// Looks up the real user id in the password database. An id without an entry, as can happen in a
// container, gives an empty string, and the test then stops before it composes a rule without a
// value.
std::string UserName() {
    const passwd* pw = getpwuid(getuid());
    return pw ? pw->pw_name : "";
}

// The group case expects the whole tree to match, which rests on new files taking the group of the
// process. A parent folder with the set-group-ID bit would hand down its own group instead.
std::string GroupName() {
    const group* gr = getgrgid(getgid());
    return gr ? gr->gr_name : "";
}

// Makes the comparison independent of the order in which a run reports its files. Duplicates stay,
// so a file reported twice by one run still shows as a difference.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Both arguments are pasted in as they are: rule must be finished XML, and dir must hold no
// character that XML would need escaped.
std::string HandCommand(const std::string& dir, const std::string& rule) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<search name='By hand'>\n  <directories>\n    "
           "<directory>" +
           dir + "</directory>\n  </directories>\n  <rules>\n    " + rule + "\n  </rules>\n</search>\n";
}

void SetDate(QWidget* row, const char* name, int y, int m, int d) {
    auto* edit = row->findChild<QDateEdit*>(name);
    ASSERT_NE(nullptr, edit);
    edit->setDate(QDate(y, m, d));
}

// One rule stated twice: fill enters it in the line once type and operator are chosen, handRule
// spells it as XML. A null fill means that the operator alone completes the rule, as with "Today".
struct Case {
    uint32_t ruleType;
    const char* op; // operator caption
    std::function<void(QWidget* row)> fill;
    std::string handRule;
    bool all = false; // the rule holds for every file of the tree
};

// Runs both forms of each rule on the same tree and compares the sorted results. Equal results
// alone would also come from two runs that find nothing, so the list must not be empty and must
// hold the full count or less than it, depending on the case.
TEST(ZOT_SearchDlgRuleTypesTest, EveryRuleTypeFindsWhatTheSameRuleByHandFinds) {
    trovix_test::TrovixHome home;
    Tree tree(home.Root() + "/tree");
    const std::string user = UserName();
    const std::string group = GroupName();
    ASSERT_FALSE(user.empty());
    ASSERT_FALSE(group.empty());
    const std::string subDir = tree.dir + "/sub";
    // Time rules on the last access come first: content rules read the files and move it.
    const std::vector<Case> cases = {
        {ZOT_RULE_ADATE, "Less Than", [](QWidget* r) { SetDate(r, "ruleDate", 2002, 1, 1); },
         "<adate op='LT'>2002:01:01</adate>"},
        {ZOT_RULE_ATIME, "Greater Than",
         [](QWidget* r) {
             // Number and unit are separate fields in the line and one text, Days(365), in the
             // XML. old.txt was last read in 2001 and the other files were made moments ago, so an
             // age above 365 days singles it out.
             Fill(r, "ageValue", "365");
             Fill(r, "ageUnit", "Days");
         },
         "<atime op='GT'>Days(365)</atime>"},
        {ZOT_RULE_NAME, "Wildcard", [](QWidget* r) { Fill(r, "ruleValue", "*.txt"); },
         "<name op='WILDCARD'>*.txt</name>"},
        {ZOT_RULE_PATH, "Contains", [](QWidget* r) { Fill(r, "ruleValue", "deep"); },
         "<path op='CS'>deep</path>"},
        {ZOT_RULE_FULL_NAME, "Ends With", [](QWidget* r) { Fill(r, "ruleValue", "sub/gamma.bin"); },
         "<full-name op='EW'>sub/gamma.bin</full-name>"},
        {ZOT_RULE_DIR_NAME, "Equals", [](QWidget* r) { Fill(r, "ruleValue", "deep"); },
         "<dir-name op='EQ'>deep</dir-name>"},
        {ZOT_RULE_EXT, "Equals", [](QWidget* r) { Fill(r, "ruleValue", "log mp3"); },
         "<extension op='EQ'>log mp3</extension>"},
        {ZOT_RULE_SIZE, "Greater Than",
         [](QWidget* r) {
             // beta.log with its 2000 bytes is the one file above a KByte; the generated JPEG
             // comes to 47 bytes.
             Fill(r, "sizeValue", "1");
             Fill(r, "sizeUnit", "KBytes");
         },
         "<size op='GT'>KBytes(1)</size>"},
        {ZOT_RULE_CTIME, "Today", nullptr, "<ctime>TODAY</ctime>", true},
        {ZOT_RULE_MTIME, "Greater Than",
         [](QWidget* r) {
             Fill(r, "ageValue", "5");
             Fill(r, "ageUnit", "Years");
         },
         "<mtime op='GT'>Years(5)</mtime>"},
        {ZOT_RULE_ATTR, "Contains", [](QWidget* r) { Fill(r, "ruleAttributes", "Read-Only"); },
         "<attributes op='CS'>Read-Only</attributes>"},
        {ZOT_RULE_BINARY, "Contains", [](QWidget* r) { Fill(r, "rulePattern", "4D 5A 90"); },
         "<binary op='CS'><pattern>4D5A90</pattern></binary>"},
        {ZOT_RULE_STRING, "Contains", [](QWidget* r) { Fill(r, "ruleValue", "hello"); },
         "<text op='CS'>hello</text>"},
        {ZOT_RULE_CATEGORY, "Equals",
         [](QWidget* r) {
             // The line shows group and class as one caption joined by " / ", while the XML keeps
             // them in separate elements. A failed ASSERT leaves this lambda only, not the test.
             ASSERT_TRUE(Fill(r, "rulePlugin", "Default File Classification Plugin"));
             ASSERT_TRUE(Fill(r, "ruleCategory", "Music and Audio Files / Compressed Audio"));
         },
         "<category op='EQ'><plugin>Default File Classification Plugin</plugin><group>Music and Audio "
         "Files</group>"
         "<class>Compressed Audio</class><display>Compressed Audio</display></category>"},
        {ZOT_RULE_CDATE, "Greater or Equal", [](QWidget* r) { SetDate(r, "ruleDate", 2020, 1, 1); },
         "<cdate op='GE'>2020:01:01</cdate>", true},
        {ZOT_RULE_MDATE, "In Range",
         [](QWidget* r) {
             // The range leaves a day on either side of the time given to old.txt; the other files
             // carry the time of the run.
             SetDate(r, "ruleDate", 2000, 12, 31);
             SetDate(r, "ruleSecondDate", 2001, 1, 2);
         },
         "<mdate op='IN'>2000:12:31...2001:01:02</mdate>"},
        {ZOT_RULE_EXIF, "Equals",
         [](QWidget* r) {
             ASSERT_TRUE(Fill(r, "ruleTag", "Make"));
             Fill(r, "ruleTagValue", "Trovix");
         },
         "<exif op='EQ'><tag>Make</tag><value>Trovix</value></exif>"},
        {ZOT_RULE_USER, "Equals", [&](QWidget* r) { Fill(r, "ruleValue", QString::fromStdString(user)); },
         "<user-name op='EQ'>" + user + "</user-name>", true},
        {ZOT_RULE_DIR, "In Range",
         [&](QWidget* r) { Fill(r, "ruleValue", QString::fromStdString(subDir + "/")); },
         "<directory op='IN'>" + subDir + "</directory>"},
        {ZOT_RULE_NAME_LENGTH, "Greater Than", [](QWidget* r) { Fill(r, "lengthValue", "12"); },
         "<name-length op='GT'>12</name-length>"},
        {ZOT_RULE_GROUP, "Equals", [&](QWidget* r) { Fill(r, "ruleValue", QString::fromStdString(group)); },
         "<user-group op='EQ'>" + group + "</user-group>", true},
        {ZOT_RULE_HASH, "Equals",
         [](QWidget* r) {
             Fill(r, "ruleHashKind", "SHA-256");
             // The digest depends on the exact bytes of a file in the tree. Changing that file's
             // text means computing it anew, both here and in the rule by hand.
             Fill(r, "ruleDigest", "a948904f2f0f479b8f8197694b30184b0d2ed1c1cd2a1ec0fb85d299a192a447");
         },
         "<hash op='EQ'>SHA-256(a948904f2f0f479b8f8197694b30184b0d2ed1c1cd2a1ec0fb85d299a192a447)</hash>"},
    };

    // Every type a line offers has its case.
    std::set<uint32_t> covered;
    for (const Case& c : cases)
        covered.insert(c.ruleType);
    {
        // A line without a command behind it, made just to read which types it offers.
        ZOT_SearchRuleControl probe(nullptr, nullptr, nullptr, nullptr);
        auto* types = probe.findChild<QComboBox*>("ruleType");
        ASSERT_NE(nullptr, types);
        for (int i = 0; i < types->count(); ++i)
            EXPECT_TRUE(covered.count(types->itemData(i).toUInt())) << types->itemText(i).toStdString();
        // The loop shows that each offered type has a case. Equal counts add the reverse: a case
        // whose type is no longer offered, or a type offered twice, fails here.
        EXPECT_EQ(static_cast<size_t>(types->count()), covered.size());
    }

    QEL_Config config;
    ZOT_SearchConfigUser user_config(&config, nullptr);
    ZOT_ConfigObj options("Params");
    for (const Case& c : cases) {
        const tagZOT_SEARCH_RULE_FACTORY* entry = ZOT_SearchRuleFactory::FindRuleType(c.ruleType);
        ASSERT_NE(nullptr, entry);
        SCOPED_TRACE(entry->caption);
        GuiPromptScript prompts; // a refusal is recorded instead of waiting for a person
        ZOT_SearchCommand empty(&user_config);
        ZOT_SearchDlg dialog(nullptr, &config, &user_config, &options, &empty, 0);
        ASSERT_EQ(1, dialog.FillDialog());
        // Handed over before exec(), which does not return until the dialog closes; the steps run
        // while it is open.
        WhenModal([&](QWidget* d) {
            QWidget* row = dialog.GetRuleControl(0);
            ASSERT_NE(nullptr, row);
            EXPECT_TRUE(Fill(row, "ruleType", entry->caption));
            EXPECT_TRUE(Fill(row, "ruleOperator", c.op));
            if (c.fill) c.fill(row);
            EXPECT_TRUE(Fill(d, "inputPath", QString::fromStdString(tree.dir)));
            EXPECT_TRUE(Press(d, "addInput"));
            EXPECT_TRUE(Press(d, "acceptButton"));
            // A refusal leaves the editor open: close it so that the case fails instead of hanging.
            if (d->isVisible()) Press(d, "cancelButton");
        });
        const int accepted = dialog.exec();
        // Reported before the check of the result ends the test, so the text of the refusal is
        // seen and not just the unexpected 0.
        for (const GuiPromptScript::Asked& asked : prompts.GetAsked())
            ADD_FAILURE() << "refused: " << asked.text.toStdString();
        ASSERT_EQ(1, accepted);
        ZOT_SearchCommand composed(&user_config);
        ASSERT_EQ(1, dialog.UpdateCommand(&composed));
        ASSERT_EQ(1u, composed.GetSearchRules()->GetRuleCount());
        composed.SetName("Composed");
        // The command files lie beside the tree, not in it, so they are neither found nor counted.
        const std::string composedPath = home.Root() + "/composed.xml";
        ASSERT_TRUE(composed.ExportXml(&config, composedPath.c_str()));
        const std::string handPath = home.Root() + "/hand.xml";
        ASSERT_TRUE(trovix_test::WriteAll(handPath, HandCommand(tree.dir, c.handRule)));

        trovix_test::RunResult byEditor = home.Run({"-execute", composedPath});
        trovix_test::RunResult byHand = home.Run({"-execute", handPath});
        // The run by hand is the yardstick, so its failure ends the test. A failure of the
        // composed command is just recorded, and the two lists are still compared.
        ASSERT_EQ(0, byHand.exitCode) << byHand.out << byHand.err;
        EXPECT_EQ(0, byEditor.exitCode) << byEditor.out << byEditor.err << trovix_test::ReadAll(composedPath);
        const std::vector<std::string> found = Sorted(trovix_test::ResultLines(byEditor.out));
        EXPECT_EQ(Sorted(trovix_test::ResultLines(byHand.out)), found) << trovix_test::ReadAll(composedPath);
        EXPECT_FALSE(found.empty()) << byHand.out;
        if (c.all)
            EXPECT_EQ(tree.count, found.size());
        else
            EXPECT_LT(found.size(), tree.count);
    }
}

} // namespace rule_types_test
