#include "common/FileBytes.h"
#include "qel/SearchModelTestUtil.h"

#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/model/ZOT_SearchRuleDate.h"
#include "libqel/xml/ZOT_XmlExporter.h"

#include "common/ByteMutator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The text of a command; an empty text when the export fails.
std::string Exported(ZOT_SearchCommand* command) {
    ZOT_XmlExporter exporter;
    return command->ExportXml(0, &exporter) ? exporter.GetText() : std::string();
}

// The stored form of a command's definition, for comparing two commands field by field.
std::string Stored(ZOT_SearchCommand* command) {
    ZOT_ConfigObj obj("Command");
    EXPECT_EQ(1, command->Serialize(&obj));
    std::vector<uint8_t> bytes;
    EXPECT_EQ(1, ZOT_ConfigCodec::Encode(obj, bytes));
    return std::string(bytes.begin(), bytes.end());
}

// The round trip every command must survive: what imports exports to a text that imports to an equal
// command, and that command exports the same text again.
void ExpectRoundTrip(const std::string& xml) {
    ZOT_SearchCommand first(nullptr);
    uint32_t error = 0;
    ASSERT_EQ(1, first.ImportXmlText(xml.data(), xml.size(), &error)) << std::hex << error;
    const std::string exported = Exported(&first);
    ASSERT_FALSE(exported.empty());
    ZOT_SearchCommand second(nullptr);
    ASSERT_EQ(1, second.ImportXmlText(exported.data(), exported.size(), &error))
        << "its own export is refused:\n"
        << exported;
    EXPECT_EQ(Stored(&first), Stored(&second)) << exported;
    EXPECT_EQ(exported, Exported(&second));
}

std::string InCommand(const std::string& rule) {
    return "<search name='t'><rules logic='AND'>" + rule + "</rules></search>";
}

TEST(ZOT_SearchCommandXml, EveryRuleTypeSurvivesExportAndImport) {
    const std::string longValue(259, 'v');
    const std::string rules[] = {
        // Names and texts: entities, control bytes, invalid UTF-8, a lone blank, ids and names.
        "<name op='EQ'>Tom &amp; Jerry&apos;s Caf\xC3\xA9.txt</name>",
        "<name op='EQ'>&#1;ctl&#9;tab&#10;lf \xFF\xFE bad</name>",
        "<name op='WILDCARD' name='named &lt;rule&gt;' id='7'>*.DOC</name>",
        "<name op='REGEX'>^a(b|c)+$</name>",
        "<name op='REGEX_FILE'>/etc/trovix/patterns</name>",
        "<name op='EMPTY'></name>",
        "<name op='EQ'> </name>",
        "<name op='EQ'>" + longValue + "</name>",
        "<path op='BW'>/srv/data</path>",
        "<full-name op='EW'>/srv/data/x.log</full-name>",
        "<dir-name op='NC'>tmp</dir-name>",
        "<extension op='EQ'>DOC TXT</extension>",
        "<user-name op='NE'>\xC3\xA9ve</user-name>",
        "<user-group op='NOTEMPTY'></user-group>",
        "<directory op='IN'>/srv/data</directory>",
        "<directory op='NI'>/srv/data/tmp</directory>",
        "<text op='CS'>needle &amp; &#1;</text>",
        "<text op='REGEX'>[0-9]{4}</text>",
        // Sizes: units, ranges, the largest number a unit holds.
        "<size op='GE'>Bytes(0)</size>",
        "<size op='LT'>Bytes(1536)</size>",
        "<size op='IN'>KBytes(1...2)</size>",
        "<size op='NI'>MBytes(0...1)</size>",
        "<size op='GT'>GBytes(17179869183)</size>",
        "<size op='IN'>Bytes(7)</size>",
        // Times: windows in the content, units, ranges, a single value under a range operator.
        "<ctime>TODAY</ctime>",
        "<mtime>FUTURE</mtime>",
        "<atime op='LE'>Days(4294967295)</atime>",
        "<mtime op='IN'>Weeks(1...2)</mtime>",
        "<ctime op='NI'>Days(5)</ctime>",
        "<ctime op='GT'>Years(3)</ctime>",
        // Dates: ranges, a single date under IN/NI, parts left open, both separators.
        "<adate op='EQ'>2024:02:29</adate>",
        "<cdate op='IN'>2016:03:01...2016:03:30</cdate>",
        "<cdate op='IN'>2016:03:30</cdate>",
        "<mdate op='IN'>2016:03:30</mdate>",
        "<mdate op='NI'>2016:03:30</mdate>",
        "<adate op='GE'>2016:03:00</adate>",
        "<mdate op='LT'>0000:00:00</mdate>",
        "<cdate op='EQ'>9999/12/31</cdate>",
        // Masks, patterns, categories, tags and hashes.
        "<attributes op='EQ'>Read-Only Hidden 8</attributes>",
        "<attributes op='NE'></attributes>",
        "<binary op='CS'><pattern>00 ff 10</pattern><position>4294967294</position></binary>",
        "<binary op='NC'><pattern>DEADbeef</pattern></binary>",
        "<category op='EQ'><plugin>P &amp; Q</plugin><group>Images</group><class>JPEG</class>"
        "<display>Images &lt;all&gt;</display></category>",
        "<category op='NE'><plugin>P</plugin><group>G</group><display></display></category>",
        "<exif op='EQ'><tag>Make</tag><value>Canon &amp; co</value></exif>",
        "<exif op='EMPTY'><tag>Model</tag><value></value></exif>",
        "<name-length op='EQ'>0</name-length>",
        "<name-length op='IN'>1...255</name-length>",
        "<name-length op='NI'>7</name-length>",
        "<name-length op='LE'>4294967295</name-length>",
        "<hash op='EQ'>SHA-256(e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855)</hash>",
        "<hash op='NE'>MD5(d41d8cd98f00b204e9800998ecf8427e)</hash>",
        "<hash op='EQ'>SHA-1()</hash>",
        "<rule type='33' op='EQ'>anything &amp; more</rule>",
        "<name op='99'>unknown operator code</name>",
        // Nested lists.
        "<rules logic='OR' name='inner' match-required='1'><name op='EQ'>a</name><size "
        "op='GT'>Bytes(1)</size>"
        "</rules>",
        "<rules logic='AND'></rules>",
        "<name op='EQ' id='5'>b</name><name op='EQ' id='2'>a</name>",
    };
    for (const std::string& rule : rules) {
        SCOPED_TRACE(rule);
        ExpectRoundTrip(InCommand(rule));
    }
    // Every rule of the table in one command.
    std::string all;
    for (const std::string& rule : rules)
        if (rule.find(" id='") == std::string::npos) all += rule;
    ExpectRoundTrip(InCommand(all));
}

// A date rule with one date under IN or NI is the range of that one day, on import and on export.
TEST(ZOT_SearchCommandXml, SingleDateUnderARangeOperatorIsOneDay) {
    struct Case {
        const char* xml;
        uint32_t op;
        const char* exported;
    } cases[] = {
        {"<mdate op='IN'>2016:03:30</mdate>", ZOT_OP_IN, "<mdate op='IN'>2016:03:30...2016:03:30</mdate>"},
        {"<cdate op='NI'>2016:03:30</cdate>", ZOT_OP_NI, "<cdate op='NI'>2016:03:30...2016:03:30</cdate>"},
        {"<adate op='EQ'>2016:03:30</adate>", ZOT_OP_EQ, "<adate op='EQ'>2016:03:30</adate>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const std::string xml = InCommand(c.xml);
        ZOT_SearchCommand command(nullptr);
        ASSERT_EQ(1, command.ImportXmlText(xml.data(), xml.size()));
        auto* rule =
            static_cast<ZOT_SearchRuleDate*>(command.GetSearchRules()->GetRuleList()->GetHead()->GetData());
        EXPECT_EQ(c.op, rule->GetRuleOperator());
        EXPECT_STREQ("2016/03/30", rule->GetDate());
        EXPECT_STREQ(c.op == ZOT_OP_EQ ? "" : "2016/03/30", rule->GetSecondDate());
        char message[260] = "";
        EXPECT_EQ(1, rule->IsValid(message, sizeof(message))) << message;
        EXPECT_NE(std::string::npos, Exported(&command).find(c.exported)) << Exported(&command);
    }
    // A range rule stored without its end (an older or hand-made object) exports its single date, which
    // reads back as that day.
    ZOT_SearchCommand command(nullptr);
    const std::string xml = InCommand("<mdate op='IN'>2016:03:30...2016:04:02</mdate>");
    ASSERT_EQ(1, command.ImportXmlText(xml.data(), xml.size()));
    auto* rule =
        static_cast<ZOT_SearchRuleDate*>(command.GetSearchRules()->GetRuleList()->GetHead()->GetData());
    rule->SetSecondDate("");
    const std::string exported = Exported(&command);
    EXPECT_NE(std::string::npos, exported.find("<mdate op='IN'>2016:03:30</mdate>")) << exported;
    ZOT_SearchCommand read(nullptr);
    ASSERT_EQ(1, read.ImportXmlText(exported.data(), exported.size()));
    auto* readRule =
        static_cast<ZOT_SearchRuleDate*>(read.GetSearchRules()->GetRuleList()->GetHead()->GetData());
    EXPECT_STREQ("2016/03/30", readRule->GetSecondDate());
}

// Folders and name rules of a command file come back with every byte: '\' stays in a local name,
// blanks at either end stay, as do ';', Latin-1, U+FFFD and control characters.
TEST(ZOT_SearchCommandXml, FoldersAndRuleValuesKeepEveryByte) {
    for (const std::string name : {"back\\slash", "semi;dir", "sp ", " lead", "caf\xE9", "rep\xEF\xBF\xBD",
                                   "esc\x1B[2J", "tab\there"}) {
        SCOPED_TRACE(name);
        ZOT_SearchCommand command(nullptr);
        const std::string folder = "/t/" + name;
        ASSERT_EQ(1, command.AddInputDir(folder.c_str()));
        ASSERT_EQ(1, command.AddExcludeDir((folder + "/skip").c_str()));
        const std::string exported = Exported(&command);
        ASSERT_FALSE(exported.empty());
        ZOT_SearchCommand read(nullptr);
        ASSERT_EQ(1, read.ImportXmlText(exported.data(), exported.size())) << read.GetImportError();
        ASSERT_NE(read.GetInputs()->GetHead(), nullptr) << exported;
        EXPECT_EQ(std::string(read.GetInputs()->GetHead()->GetName()), folder) << exported;
        ASSERT_NE(read.GetExcludeDirs()->GetHead(), nullptr) << exported;
        EXPECT_EQ(std::string(read.GetExcludeDirs()->GetHead()->GetValue()), folder + "/skip") << exported;
    }
}

// Seeded random changes to a real command file: each text is refused and leaves the command as it was, or
// imports and then survives the round trip.
TEST(ZOT_SearchCommandXml, RandomMutationsAreRefusedOrRoundTrip) {
    const std::string text = test_files::ReadAll(std::string(TROV_TEST_DATA_DIR) + "/test_command.xml");
    ASSERT_FALSE(text.empty());
    ZOT_SearchCommand original(nullptr);
    ASSERT_EQ(1, original.ImportXmlText(text.data(), text.size()));
    const std::string before = Stored(&original);
    ByteMutator mutator(28003);
    ZOT_CaptureLogSink log; // keeps the refusals out of the test output
    int imported = 0;
    for (int iteration = 0; iteration < 1500; ++iteration) {
        const std::string b = mutator.Mutate(text);
        ZOT_SearchCommand command(nullptr);
        ASSERT_EQ(1, command.SetContent(&original));
        uint32_t error = 0;
        if (!command.ImportXmlText(b.data(), b.size(), &error)) {
            ASSERT_NE(0u, error);
            ASSERT_EQ(before, Stored(&command)) << b;
            continue;
        }
        ++imported;
        SCOPED_TRACE(b);
        ExpectRoundTrip(b);
        if (HasFatalFailure() || HasNonfatalFailure()) break;
    }
    EXPECT_GT(imported, 0); // changes inside names and paths keep a command readable
}

} // namespace
