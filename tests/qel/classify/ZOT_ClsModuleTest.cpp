/*
 * Tests a loaded classification module: its tree of groups and classes, the matching of file names
 * to classes, copying, and the ways to load it. The tree, matching and copy tests share a fixture
 * that parses one inline plug-in, so their expected values can be read off that text. The others
 * write small plug-ins to temporary directories or use the default one, and go through the
 * registry or through Init with a list entry. The registry keeps its modules in static state, so
 * the tests that load from it directly clear it before and after.
 */
#include "libqel/classify/ZOT_ClsModule.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/classify/ZOT_ClsModuleList.h"
#include "libqel/classify/ZOT_ClsPluginRegistry.h"
#include "libqel/command/ZOT_FileTask.h"
#include "qel/ClsTestUtil.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <chrono>
#include <future>

#include <cerrno>
#include <memory>
#include <string>

namespace {

// Three levels below the module:
//   Media
//     Pictures            (class "Photos": JPG PNG)
//       Raw               (classes "Nikon": NEF, "Canon": CR2 CR3)
//     Sound               (class "Songs": MP3; also "JPG", which Photos claimed first)
//   Code                  (class "Scripts": SH PY; class "Big Files": size rule)
const char* kPlugin = R"(<classification-plugin name='Three Levels' version='3' mode='MANUAL'>
  <group name='Media'>
    <group name='Pictures'>
      <class name='Photos'><rules><extension op='EQ'>jpg png</extension></rules></class>
      <group name='Raw'>
        <class name='Nikon'><rules><extension op='EQ'>NEF</extension></rules></class>
        <class name='Canon'><rules logic='OR'><extension op='EQ'>CR2</extension><extension op='EQ'>CR3</extension></rules></class>
      </group>
    </group>
    <group name='Sound'>
      <class name='Songs'><rules><extension op='EQ'>MP3 JPG</extension></rules></class>
    </group>
  </group>
  <group name='Code'>
    <class name='Scripts'><rules><extension op='EQ'>SH PY</extension></rules></class>
    <class name='Big Files'><rules><size op='GE'>MBytes(1)</size></rules></class>
  </group>
</classification-plugin>)";

// Loads kPlugin and finds the five groups by going down from the module level by level. The group
// pointers lead into the module member, so they are good only as long as the fixture lives.
struct ModuleFixture {
    ZOT_ClsModule module;
    ZOT_ClsClassGroup *media = nullptr, *pictures = nullptr, *raw = nullptr, *sound = nullptr,
                      *code = nullptr;
    ModuleFixture() {
        uint32_t error = 0;
        // A fatal ASSERT cannot be used in a constructor, so a failed load is only recorded here
        // and the group pointers stay null.
        EXPECT_EQ(module.LoadText(kPlugin, strlen(kPlugin), "three-levels", &error), 1) << error;
        module.GetGroup("Media", &media);
        module.GetGroup("Code", &code);
        if (media) {
            media->GetGroup("Pictures", &pictures);
            media->GetGroup("Sound", &sound);
        }
        if (pictures) pictures->GetGroup("Raw", &raw);
    }
};

} // namespace

TEST(ZOT_ClsModule, ThreeLevelGroupQueries) {
    ModuleFixture f;
    // Stops here if the fixture did not load, because the group pointers are dereferenced from now
    // on.
    ASSERT_TRUE(f.media && f.pictures && f.raw && f.sound && f.code);
    struct Case {
        const ZOT_ClsClassGroup* group;
        const char* name;
        int inGroup;
    };
    // IsClassInGroup searches downwards through all subgroups but not upwards: Media has Nikon by
    // way of Pictures and Raw, while Raw does not have Photos of its parent. Class names are
    // case-sensitive, so "photos" is not found.
    const Case cases[] = {
        {f.media, "Photos", 1}, {f.media, "Nikon", 1},    {f.media, "Canon", 1}, // two levels below
        {f.media, "Songs", 1},  {f.media, "Scripts", 0},  {f.pictures, "Songs", 0}, {f.raw, "Photos", 0},
        {f.raw, "Canon", 1},    {f.code, "Big Files", 1}, {f.media, "photos", 0},   {f.media, nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.group->IsClassInGroup(c.name), c.inGroup)
            << c.group->GetGroupName() << "/" << (c.name ? c.name : "null");

    // Direct children only.
    EXPECT_EQ(f.media->IsGroupExists("Pictures"), 1);
    EXPECT_EQ(f.media->IsGroupExists("Raw"), 0);
    EXPECT_EQ(f.media->IsGroupExists(nullptr), 0);
    EXPECT_EQ(f.module.IsGroupExists("Media"), 1);
    EXPECT_EQ(f.module.IsGroupExists("Pictures"), 0);

    // The total includes subgroups: Raw has 2, Pictures adds its own 1 to make 3, and Sound brings
    // Media to 4. GetClassCount and GetGroupCount look at one level only, hence 0 classes and 2
    // groups for Media.
    EXPECT_EQ(f.media->GetTotalClassCount(), 4u);
    EXPECT_EQ(f.pictures->GetTotalClassCount(), 3u);
    EXPECT_EQ(f.raw->GetTotalClassCount(), 2u);
    EXPECT_EQ(f.code->GetTotalClassCount(), 2u);
    EXPECT_EQ(f.media->GetClassCount(), 0u);
    EXPECT_EQ(f.media->GetGroupCount(), 2u);

    char name[260];
    ASSERT_EQ(f.raw->BuildFullName(name, sizeof(name), 0), 1);
    EXPECT_STREQ(name, "Media/Pictures/Raw");
    // The path has 18 characters and needs 19 bytes with its terminator. With 10 the call reports
    // failure instead of passing off a shortened path as the name.
    EXPECT_EQ(f.raw->BuildFullName(name, 10, 0), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(f.module.FindGroup("Media/Pictures/Raw"), f.raw);
    EXPECT_EQ(f.module.FindGroup("Code"), f.code);
    // A path has to start at a top-level group and name each level on the way: "Pictures" lacks
    // its parent, and "Media/Raw" leaves out Pictures.
    EXPECT_EQ(f.module.FindGroup("Pictures"), nullptr);
    EXPECT_EQ(f.module.FindGroup("Media/Raw"), nullptr);
    EXPECT_EQ(f.raw->GetParentGroup(), f.pictures);
    EXPECT_EQ(f.raw->GetTopGroup(), f.media);
}

TEST(ZOT_ClsModule, ClassLookupsAndMatching) {
    ModuleFixture f;
    EXPECT_STREQ(f.module.GetModuleName(), "Three Levels");
    EXPECT_EQ(f.module.Validate(), 1);
    // The flat list takes the classes of all levels in file order: Photos, Nikon, Canon, Songs,
    // Scripts, Big Files. Ids count from 0, which makes Canon number 2.
    EXPECT_EQ(f.module.GetClassList()->Count(), 6u);
    EXPECT_EQ(f.module.IsClassExists("Canon"), 1);
    EXPECT_EQ(f.module.IsClassExists(nullptr), 0);
    ZOT_ClsClass* cls = nullptr;
    ASSERT_EQ(f.module.GetClass(2u, &cls), 1); // list item id: the third class in file order
    EXPECT_STREQ(cls->GetClassName(), "Canon");
    // Without this reset cls would still point at Canon, and the null check after the failed
    // look-up would say something else.
    cls = nullptr;
    EXPECT_EQ(f.module.GetClass(77u, &cls), 0);
    EXPECT_EQ(cls, nullptr);
    // Only Big Files counts, as its size rule cannot be answered from a file name. Canon does not,
    // although it has two rules, because both are extension tests joined by OR.
    EXPECT_EQ(f.module.GetRuleClassCount(), 1u);

    struct Case {
        const char* file;
        const char* cls; // null: no class
    };
    // No files of these names are created; the match goes by the extension in the string, whatever
    // its case. A name without an extension and a null name match no class.
    const Case cases[] = {
        {"a.jpg", "Photos"}, {"b.JPG", "Photos"}, // the first class keeps JPG
        {"c.Cr3", "Canon"},  {"d.mp3", "Songs"},  {"e.py", "Scripts"},
        {"f.txt", nullptr},  {"noext", nullptr},  {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        ZOT_ClsClass* match = f.module.MatchFile(c.file);
        if (!c.cls)
            EXPECT_EQ(match, nullptr) << (c.file ? c.file : "null");
        else
            EXPECT_STREQ(match ? match->GetClassName() : "", c.cls) << c.file;
    }

    struct Category {
        const char* file;
        const char* group;
        const char* cls;
        int in;
    };
    // The group is given as a path and covers its subgroups: a.nef belongs to Raw, so also to
    // Media/Pictures and Media, but not to Media/Sound. If group and class are both named, both
    // must fit, which is why Nikon under Code gives 0. A null class leaves the decision to the
    // group, as for x.sh.
    const Category categories[] = {
        {"a.nef", "Media", "", 1},       {"a.nef", "Media/Pictures", "", 1},
        {"a.nef", "Media/Sound", "", 0}, {"a.nef", "Media/Pictures/Raw", "Nikon", 1},
        {"a.nef", "", "Canon", 0},       {"a.nef", "", "Nikon", 1},
        {"a.nef", "Code", "Nikon", 0},   {"a.nef", "Nope", "", 0},
        {"x.sh", "Code", nullptr, 1},    {"x.txt", "Code", "", 0},
    };
    for (const Category& c : categories)
        EXPECT_EQ(f.module.IsFileInCategory(c.file, c.group, c.cls), c.in)
            << c.file << " " << c.group << " " << (c.cls ? c.cls : "null");
}

TEST(ZOT_ClsModule, CopiesAreDeep) {
    // Kept on the heap so that it can be destroyed before the copies are looked at. A pointer in a
    // copy that still led into the source would then dangle.
    auto f = std::make_unique<ModuleFixture>();
    ZOT_ClsModule copy(f->module);
    ZOT_ClsModule assigned;
    assigned = f->module;
    f.reset();
    for (ZOT_ClsModule* m : {&copy, &assigned}) {
        EXPECT_STREQ(m->GetModuleName(), "Three Levels");
        ZOT_ClsClass* nikon = m->MatchFile("p.nef");
        ASSERT_NE(nikon, nullptr);
        ZOT_ClsClassGroup* raw = m->FindGroup("Media/Pictures/Raw");
        ASSERT_NE(raw, nullptr);
        // The links between classes and groups must be rebuilt inside each copy. The class found
        // by matching has to be the very object that the group's own look-up returns, not a second
        // one of the same name.
        EXPECT_EQ(nikon->GetGroup(), raw);
        ZOT_ClsClass* inGroup = nullptr;
        ASSERT_EQ(raw->GetClass("Nikon", &inGroup), 1);
        EXPECT_EQ(inGroup, nikon);
        EXPECT_EQ(m->IsFileInCategory("p.nef", "Media", nullptr), 1);
        EXPECT_EQ(nikon->GetRuleList()->GetRuleCount(), 1u);
    }
    // The two copies must not share class objects with each other either.
    EXPECT_NE(copy.MatchFile("p.nef"), assigned.MatchFile("p.nef"));
}

TEST(ZOT_ClsModule, DefaultPluginThroughTheRegistry) {
    ZOT_ClsPluginRegistry::Clear();
    std::shared_ptr<const ZOT_ClsModule> module =
        ZOT_ClsPluginRegistry::GetModule("Default File Classification Plugin", nullptr);
    ASSERT_NE(module, nullptr);
    // The second request must return the same object, not load it again. As module still holds the
    // first one, equal addresses cannot come from memory that was freed and reused.
    EXPECT_EQ(module.get(),
              ZOT_ClsPluginRegistry::GetModule("Default File Classification Plugin", nullptr).get());
    EXPECT_EQ(module->IsFileInCategory("holiday.JPEG", "Images, Pictures and Graphic Files", nullptr), 1);
    EXPECT_EQ(module->IsFileInCategory("setup.exe", "Programs, Extensions and Script Files", nullptr), 1);
    EXPECT_EQ(module->IsFileInCategory("setup.exe", "Images, Pictures and Graphic Files", nullptr), 0);
    EXPECT_EQ(module->IsFileInCategory("deploy.sh", "Programs, Extensions and Script Files", "Scripts"), 1);

    ZOT_CaptureLogSink log;
    EXPECT_EQ(ZOT_ClsPluginRegistry::GetModule("No Such Plugin", nullptr), nullptr);
    EXPECT_TRUE(log.Contains("cannot find plug-in - No Such Plugin", 5));

    // A configured directory is searched first and a plug-in is known by the name inside it.
    clstest::TempDir dir;
    clstest::WriteFile(dir / "zz.xml",
                       "<classification-plugin name='Default File Classification Plugin'><group name='Only'>"
                       "<class name='T'><rules><extension op='EQ'>TXT</extension></rules></class></group>"
                       "</classification-plugin>");
    std::string path;
    ASSERT_EQ(ZOT_ClsPluginRegistry::FindPluginFile("Default File Classification Plugin", dir.Path().c_str(),
                                                    &path),
              1);
    EXPECT_EQ(path, dir / "zz.xml");
    // The default plug-in of this name was already fetched above without a directory. The registry
    // has to keep the two requests apart, or the group "Only" would be missing here.
    auto local = ZOT_ClsPluginRegistry::GetModule("Default File Classification Plugin", dir.Path().c_str());
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->IsFileInCategory("a.txt", "Only", nullptr), 1);
    // Modules of the temporary directory must not stay behind for later tests. The shared pointers
    // held here remain valid, since they own their modules.
    ZOT_ClsPluginRegistry::Clear();
}

// An install under another prefix than the configured one finds the plug-ins beside its programs
// (<prefix>/bin/../share/trovix/plugins), before the configured prefix's folder.
// A named pipe, a link and a damaged file among the plug-in files: the look-up never waits for a writer
// (before, open() waited for good, under the registry's lock), and a failed look-up names each file that
// did not load with its reason.
TEST(ZOT_ClsModule, PlugInFilesThatAreNoRegularFileAreRefusedByName) {
    ZOT_ClsPluginRegistry::Clear();
    clstest::TempDir dir;
    // Opening a pipe for reading normally blocks until a writer comes, and this one has none.
    const std::string fifo = dir / "a.xml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Group and root are left open, so this file cannot be parsed.
    clstest::WriteFile(dir / "c.xml", "<classification-plugin name='x'><group name='g'>");
    ASSERT_EQ(symlink((dir / "c.xml").c_str(), (dir / "b.xml").c_str()), 0);
    ZOT_CaptureLogSink log;
    // The look-up runs on a thread of its own, so that a blocked open() shows up as a failure
    // after 30 seconds instead of hanging the whole run.
    auto lookup = std::async(std::launch::async, [&] {
        return ZOT_ClsPluginRegistry::GetModule("No Such Plugin", dir.Path().c_str()) == nullptr;
    });
    // Opening the write end releases a reader stuck in open(). O_NONBLOCK lets this call fail at
    // once if nobody is reading, hence the check of the descriptor. Without the release the test
    // could not even fail, because the future of std::async waits for its thread when it is
    // destroyed.
    if (lookup.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Let the stuck open() go before failing.
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
        lookup.wait();
        FAIL() << "the look-up waited on the pipe";
    }
    EXPECT_TRUE(lookup.get());
    // Matched as one piece, so the pipe must be listed directly before the link. The reason given
    // for the link is left open.
    EXPECT_TRUE(log.Contains("cannot find plug-in - No Such Plugin (plug-in files that do not load: " + fifo +
                                 ": not a regular file; " + (dir / "b.xml") + ": ",
                             5));
    EXPECT_TRUE(log.Contains((dir / "c.xml") + ": malformed XML", 5));
    ZOT_ClsPluginRegistry::Clear();
}

TEST(ZOT_ClsModule, PluginsAreLookedForBesideTheProgram) {
    char exe[4096] = {};
    // The expected folder is worked out from the running test program. The first parent step gives
    // the program's folder, the second the prefix above it.
    ASSERT_EQ(ZOT_GetExeFileName(exe, sizeof(exe)), 1);
    const std::string beside =
        (std::filesystem::path(exe).parent_path().parent_path() / "share/trovix/plugins").string();
    const std::vector<std::string> dirs = ZOT_ClsPluginRegistry::GetSearchDirs("");
    // Only the presence of the folder is checked here, not its place in the search order.
    EXPECT_NE(std::find(dirs.begin(), dirs.end(), beside), dirs.end()) << beside;
}

TEST(ZOT_ClsClass, NamesAndCopies) {
    ZOT_ClsClass c;
    // An unnamed class gives null, so callers have to check before they use the name as a string.
    EXPECT_EQ(c.GetClassName(), nullptr);
    c.SetClassName("Photos");
    EXPECT_STREQ(c.GetClassName(), "Photos");
    // The argument is the object's own buffer. The setter must not free the old name before it has
    // taken over the new one.
    c.SetClassName(c.GetClassName());
    EXPECT_STREQ(c.GetClassName(), "Photos");
    c.SetClassName(""); // frees the old name, stays unnamed
    EXPECT_EQ(c.GetClassName(), nullptr);
    c.SetClassName("Photos");
    c.SetClassName(nullptr);
    EXPECT_EQ(c.GetClassName(), nullptr);

    ModuleFixture f;
    ZOT_ClsClass* canon = nullptr;
    ASSERT_EQ(f.module.GetClass("Canon", &canon), 1);
    // A class copied alone has its own name buffer and both of Canon's rules, but belongs to no
    // group. Only the copy of a whole module has groups to link its classes to.
    auto copy = std::make_unique<ZOT_ClsClass>(*canon);
    EXPECT_STREQ(copy->GetClassName(), "Canon");
    EXPECT_NE(copy->GetClassName(), canon->GetClassName());
    EXPECT_EQ(copy->GetRuleList()->GetRuleCount(), 2u);
    EXPECT_EQ(copy->GetGroup(), nullptr);
}

TEST(ZOT_ClsModule, InitFromAPlugInListEntry) {
    clstest::TempDir dir;
    clstest::WriteFile(dir / "ext.xml",
                       "<classification-plugin name='By Extension' mode='AUTO-EXTENSION'><group name='All'/>"
                       "</classification-plugin>");
    // AUTO-EXTENSION needs a master group and this plug-in has no group at all. The file can still
    // be read and listed, so the refusal comes only when a module is initialised from it.
    clstest::WriteFile(
        dir / "nomaster.xml",
        "<classification-plugin name='No Master' mode='AUTO-EXTENSION'></classification-plugin>");
    ZOT_ClsModuleList list;
    ASSERT_EQ(list.Init(dir.Path().c_str()), 1);
    struct Case {
        const char* name; // module of the list, or a name alone
        bool fromList;
        int result;
        uint32_t error;
    };
    const Case cases[] = {
        {"By Extension", true, 1, 0},
        {"Default File Classification Plugin", false, 1, 0}, // no file named: found by its name
        {"No Master", true, 0, EINVAL},                      // loads, but does not validate
        {"No Such Plugin", false, 0, ENOENT},
    };
    for (const Case& c : cases) {
        ZOT_ClsModuleInfo byName;
        byName.SetModuleName(c.name);
        // The list holds just two entries numbered from 0, so 42 cannot come from it. Finding it
        // in the module shows that the id is taken from the info passed in.
        byName.SetModuleId(42);
        ZOT_ClsModuleInfo* info = &byName;
        if (c.fromList) {
            ASSERT_EQ(list.GetModule(c.name, &info), 1) << c.name;
        }
        ZOT_ClsModule module;
        uint32_t error = 0;
        // The directory is passed in each case although the default plug-in is not in it: it is
        // searched, but it is not the only place.
        EXPECT_EQ(module.Init(*info, dir.Path().c_str(), &error), c.result) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        if (c.result) {
            EXPECT_STREQ(module.GetModuleName(), c.name);
            EXPECT_EQ(module.GetModuleId(), info->GetModuleId());
        }
    }
}
