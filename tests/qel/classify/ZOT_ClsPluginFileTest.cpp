/*
 * Checks the reader that turns the XML of a plug-in into an info record and a tree of group and
 * class definitions. It runs on the default plug-in, whose contents must keep certain groups and
 * extensions, and on inline text with nested groups and different kinds of rules. The refusal
 * tests then cover broken structure, depth, file size and element count, by error code and log
 * message. The last test feeds in damaged variants and asks that each is either refused with
 * nothing kept or read with matching counts.
 */
#include "libqel/classify/ZOT_ClsPluginFile.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "qel/ClsTestUtil.h"

#include "common/ByteMutator.h"
#include "qel/CountedXmlHeap.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace {

// Compares exact names in the given vector only, without going into subgroups. The result points
// into that vector, so it lasts only as long as the vector is unchanged; null means not found.
const ZOT_ClsPluginGroupDef* FindGroup(const std::vector<ZOT_ClsPluginGroupDef>& groups,
                                       const std::string& name) {
    for (const auto& g : groups)
        if (g.name == name) return &g;
    return nullptr;
}

// Records for each extension the first class that claims it, in this group and then in its
// subgroups. emplace does not overwrite, so a later claim leaves the owner as it is and is noted
// in duplicates with both class names. The caller passes the same map for all top-level groups,
// which also reveals clashes between them.
void CollectExtensions(const ZOT_ClsPluginGroupDef& g, std::map<std::string, std::string>& owner,
                       std::vector<std::string>& duplicates) {
    for (const auto& c : g.classes)
        for (const auto& e : c.extensions)
            if (!owner.emplace(e, c.name).second)
                duplicates.push_back(e + " in " + c.name + " and " + owner[e]);
    for (const auto& sub : g.groups)
        CollectExtensions(sub, owner, duplicates);
}

} // namespace

TEST(ZOT_ClsPluginFile, DefaultPluginIsWellFormed) {
    ZOT_ClsPluginFile file;
    uint32_t error = 0;
    ASSERT_EQ(file.Load(clstest::DefaultPluginPath().c_str(), &error), 1) << error;
    EXPECT_STREQ(file.GetInfo().GetModuleName(), "Default File Classification Plugin");
    EXPECT_EQ(file.GetInfo().GetMode(), 0u);
    EXPECT_EQ(file.GetInfo().IsProtected(), 1);
    EXPECT_STREQ(file.GetInfo().GetFileName(), clstest::DefaultPluginPath().c_str());

    // The groups the self-tests and the client's presets name.
    for (const char* name : {"Images, Pictures and Graphic Files", "Programs, Extensions and Script Files",
                             "Documents, Books and Help Files", "Music and Audio Files"})
        EXPECT_NE(FindGroup(file.GetGroups(), name), nullptr) << name;

    // Every class is a plain extension list, no extension is claimed twice, and every extension
    // element stays within the eight extensions an extension rule keeps.
    std::map<std::string, std::string> owner;
    std::vector<std::string> duplicates;
    for (const auto& g : file.GetGroups()) {
        for (const auto& c : g.classes) {
            EXPECT_TRUE(c.extensionsOnly) << c.name;
            // Finds each opening tag in the raw rule text. Closing tags do not match, as a slash
            // follows their "<", and continuing at at + 1 keeps the search from finding the same
            // tag again.
            for (size_t at = c.rulesXml.find("<extension"); at != std::string::npos;
                 at = c.rulesXml.find("<extension", at + 1)) {
                size_t open = c.rulesXml.find('>', at), close = c.rulesXml.find("</extension>", at);
                // Takes the text between the tag's ">" and its closing tag and counts the words by
                // whitespace; "jpg png" gives n = 2.
                std::istringstream words(c.rulesXml.substr(open + 1, close - open - 1));
                std::string word;
                int n = 0;
                while (words >> word)
                    ++n;
                EXPECT_LE(n, 8) << c.name;
            }
        }
        CollectExtensions(g, owner, duplicates);
    }
    // The message, and with it front(), is evaluated only when the expectation fails, that is when
    // there is at least one entry.
    EXPECT_TRUE(duplicates.empty()) << duplicates.front();
    // A lower bound lets the plug-in grow, yet catches a load that yields groups with hardly any
    // extensions, for which the checks above would pass trivially.
    EXPECT_GT(owner.size(), 300u);
    for (const char* ext : {"JPG", "PNG", "MP3", "MP4", "PDF", "DOCX", "ZIP", "EXE", "SH", "PY", "CPP"})
        EXPECT_EQ(owner.count(ext), 1u) << ext;
    EXPECT_EQ(owner["JPG"], "Raster Images");
    EXPECT_EQ(owner["EXE"], "Executables and Libraries");
}

TEST(ZOT_ClsPluginFile, ReadsAttributesNestedGroupsAndRuleKinds) {
    const char* text = R"(<classification-plugin name='P &amp; Q' version='2' date='d' time='t'
        author='a' status='s' icon='i' mode='AUTO-DACL' protected='0'>
      <group name='Top'>
        <class name='Lower'><rules><extension op='EQ'>jpg  Png</extension></rules></class>
        <group name='Middle'>
          <group name='Bottom'>
            <class name='Mixed'><rules logic='OR'><extension op='EQ'>A</extension><size op='GT'>Bytes(1)</size></rules></class>
            <class name='And'><rules logic='AND'><extension op='EQ'>B</extension><extension op='EQ'>C</extension></rules></class>
            <class name='Single'><rules logic='AND'><extension op='EQ'>D E</extension></rules></class>
            <class name='Negated'><rules><extension op='NE'>F</extension></rules></class>
          </group>
        </group>
      </group>
    </classification-plugin>)";
    ZOT_ClsPluginFile file;
    ASSERT_EQ(file.LoadText(text, strlen(text), "inline", nullptr), 1);
    const ZOT_ClsModuleInfo& info = file.GetInfo();
    // The entity &amp; has to arrive decoded.
    EXPECT_STREQ(info.GetModuleName(), "P & Q");
    EXPECT_STREQ(info.GetModuleVersion(), "2");
    EXPECT_STREQ(info.GetModuleAuthor(), "a");
    EXPECT_STREQ(info.GetIconName(), "i");
    EXPECT_EQ(info.GetMode(), 11u);
    // The count covers all levels: Lower in Top and four classes in Bottom, two levels further
    // down.
    EXPECT_EQ(file.GetClassCount(), 5u);
    ASSERT_EQ(file.GetGroups().size(), 1u);
    const auto& top = file.GetGroups()[0];
    ASSERT_EQ(top.classes.size(), 1u);
    // Extensions are split at runs of spaces and put in upper case, so "jpg  Png" becomes JPG and
    // PNG.
    EXPECT_EQ(top.classes[0].extensions, (std::vector<std::string>{"JPG", "PNG"}));
    EXPECT_TRUE(top.classes[0].extensionsOnly);
    // at() throws if a level is missing, where [] would read past the end.
    const auto& bottom = top.groups.at(0).groups.at(0);
    struct Case {
        const char* name;
        bool extensionsOnly;
    };
    // extensionsOnly holds if the rules amount to a plain list of alternatives. Mixed has a size
    // rule, And joins two extension elements by AND, and Negated excludes an extension. Single
    // also says AND, but with one element there is nothing to join, and D and E within it are
    // alternatives.
    const Case cases[] = {{"Mixed", false}, {"And", false}, {"Single", true}, {"Negated", false}};
    ASSERT_EQ(bottom.classes.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(bottom.classes[i].name, cases[i].name);
        EXPECT_EQ(bottom.classes[i].extensionsOnly, cases[i].extensionsOnly) << cases[i].name;
    }
}

TEST(ZOT_ClsPluginFile, RefusesBadFiles) {
    // One character more than the 259 a module name keeps. The reader refuses such a name, whereas
    // SetModuleName would cut it.
    std::string longName(260, 'n');
    std::string deep = "<classification-plugin name='x'>";
    // The nesting is well formed, so depth is the only reason to refuse this text.
    for (int i = 0; i < 20; ++i)
        deep += "<group name='g'>";
    for (int i = 0; i < 20; ++i)
        deep += "</group>";
    deep += "</classification-plugin>";
    struct Case {
        std::string text;
        uint32_t error;
        const char* message;
    };
    // Most rows share EINVAL, so the message is what tells the reasons apart. A slash in a group
    // name is refused because it separates the levels in paths such as "Media/Pictures/Raw".
    const Case cases[] = {
        {"<classification-plugin name='x'><group name='g'>", EINVAL, "malformed XML"},
        {"<search name='x'/>", EINVAL, "not a classification plug-in"},
        {"<classification-plugin/>", EINVAL, "plug-in without a name"},
        {"<classification-plugin name='" + longName + "'/>", EINVAL, "plug-in without a name"},
        {"<classification-plugin name='x' mode='AUTO-COLOUR'/>", EINVAL, "unknown module mode"},
        {"<classification-plugin name='x'><group name='g'><oops/></group></classification-plugin>", EINVAL,
         "unknown element"},
        {"<classification-plugin name='x'><group><class "
         "name='c'><rules/></class></group></classification-plugin>",
         EINVAL, "group without a name"},
        {"<classification-plugin name='x'><group name='g'><class name='c'/></group></classification-plugin>",
         EINVAL, "class without rules"},
        {"<classification-plugin name='x'><class name='c'><rules/></class></classification-plugin>", EINVAL,
         "class outside any group"},
        {deep, E2BIG, "groups nested too deep"},
        {"<classification-plugin name='x'><group name='a/b'/></classification-plugin>", EINVAL,
         "group name with '/'"},
    };
    for (const Case& c : cases) {
        // A new sink for each case, so that a message from an earlier one cannot satisfy the
        // check.
        ZOT_CaptureLogSink log;
        ZOT_ClsPluginFile file;
        uint32_t error = 0;
        EXPECT_EQ(file.LoadText(c.text.data(), c.text.size(), "case", &error), 0) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_TRUE(log.Contains(c.message, 5)) << c.text;
        EXPECT_TRUE(file.GetGroups().empty());
    }
}

TEST(ZOT_ClsPluginFile, RefusesMissingAndOversizedFiles) {
    clstest::TempDir dir;
    ZOT_CaptureLogSink log;
    ZOT_ClsPluginFile file;
    uint32_t error = 0;
    EXPECT_EQ(file.Load((dir / "absent.xml").c_str(), &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(file.Load(dir.Path().c_str(), &error), 0); // a directory is not a plug-in
    EXPECT_EQ(error, static_cast<uint32_t>(EINVAL));

    std::string big = "<classification-plugin name='x'>";
    // The padding alone fills the limit, so the tags around it push the file over. The XML is
    // otherwise well formed, which leaves size as the reason for EFBIG.
    big.append(ZOT_ClsPluginFile::kMaxFileSize, ' ');
    big += "</classification-plugin>";
    clstest::WriteFile(dir / "big.xml", big);
    EXPECT_EQ(file.Load((dir / "big.xml").c_str(), &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(EFBIG));
    EXPECT_TRUE(log.Contains("cannot read plug-in file", 5));
}

// A plug-in of many tiny elements is refused on their count before it is parsed, whatever its size.
TEST(ZOT_ClsPluginFile, ManyElementsAreRefusedBeforeParsing) {
    std::string tiny = "<classification-plugin name='x'><group name='g'>";
    const std::string tail = "</group></classification-plugin>";
    // Adds 4-byte elements while one more and the tail still fit. The finished text is therefore
    // no larger than kMaxFileSize, and the size limit cannot be what refuses it.
    while (tiny.size() + 4 + tail.size() <= ZOT_ClsPluginFile::kMaxFileSize)
        tiny += "<a/>";
    tiny += tail;
    CountedXmlHeap counted;
    ZOT_CaptureLogSink log;
    ZOT_ClsPluginFile file;
    uint32_t error = 0;
    int loaded = 0;
    int64_t peak = 0;
    {
        // The scope encloses just the load, and the peak is read before it ends, so the later log
        // checks do not count.
        heap_counter::PeakScope scope;
        loaded = file.LoadText(tiny.data(), tiny.size(), "tiny", &error);
        peak = scope.PeakAbove();
    }
    EXPECT_EQ(loaded, 0);
    // <a/> is also an unknown element, which would give EINVAL. E2BIG shows that the count was
    // checked first.
    EXPECT_EQ(error, static_cast<uint32_t>(E2BIG));
    EXPECT_TRUE(log.Contains("too many elements", 5));
    // 64 << 10 is 65536 bytes. This bound shows that no tree was built for the text; the error
    // code alone would not.
    EXPECT_LT(peak, 64 << 10);
}

// Seeded random changes to a small plug-in: each is refused with a known code and nothing kept, or read
// into groups whose classes add up to the count the file reports.
TEST(ZOT_ClsPluginFile, RandomMutationsAreRefusedOrReadConsistently) {
    const std::string text = R"(<classification-plugin name='P &amp; Q' version='2' mode='AUTO-DACL'>
      <group name='Top'>
        <class name='Lower'><rules><extension op='EQ'>jpg  Png</extension></rules></class>
        <group name='Middle'>
          <class name='Mixed'><rules logic='OR'><extension op='EQ'>A</extension><size op='GT'>Bytes(1)</size></rules></class>
          <class name='Single'><rules logic='AND'><extension op='EQ'>D E</extension></rules></class>
        </group>
      </group>
    </classification-plugin>)";
    // A std::function, because a lambda held in an auto variable cannot call itself by name. For
    // the unchanged text it gives 1 for Top plus 2 for Middle, so 3.
    std::function<uint32_t(const ZOT_ClsPluginGroupDef&)> classes = [&](const ZOT_ClsPluginGroupDef& g) {
        uint32_t n = static_cast<uint32_t>(g.classes.size());
        for (const auto& sub : g.groups)
            n += classes(sub);
        return n;
    };
    // The fixed seed repeats the same changes on each run, so a failure can be reproduced.
    ByteMutator mutator(28006);
    ZOT_CaptureLogSink log; // keeps the refusals out of the test output
    int loaded = 0;
    for (int iteration = 0; iteration < 3000; ++iteration) {
        const std::string b = mutator.Mutate(text);
        ZOT_ClsPluginFile file;
        uint32_t error = 0;
        if (!file.LoadText(b.data(), b.size(), "mutated", &error)) {
            // On a refusal the groups and the class count must both be empty, even if the damage
            // lies late in the text and some groups were already read.
            ASSERT_TRUE(error == EINVAL || error == E2BIG) << error;
            ASSERT_TRUE(file.GetGroups().empty());
            ASSERT_EQ(file.GetClassCount(), 0u);
            continue;
        }
        ++loaded;
        uint32_t counted = 0;
        for (const auto& g : file.GetGroups())
            counted += classes(g);
        // The changed text is printed on a mismatch, so that the case can be replayed alone.
        ASSERT_EQ(counted, file.GetClassCount()) << b;
        // A plug-in without a name is refused, so one that loads must have at least one character
        // here.
        ASSERT_NE(file.GetInfo().GetModuleName()[0], '\0');
    }
    EXPECT_GT(loaded, 0); // changes inside names and rule texts keep a plug-in readable
}
