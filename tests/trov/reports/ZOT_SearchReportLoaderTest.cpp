#include "libtrov/reports/ZOT_SearchReportLoader.h"
#include "common/FileBytes.h"
#include "common/WaitFor.h"

#include "libkor/files/ZOT_DropFolder.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_OwnerCache.h"
#include "libkor/files/ZOT_SyncFolder.h"
#include "libkor/files/ZOT_TempFile.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/report/ZOT_UserInfo.h"
#include "libqel/report/ZOT_UserList.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "qel/SearchEngineTestUtil.h"
#include "trov/SearchTestBed.h"
#include "trov/reports/ReportJobsTestUtil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// Its own names, apart from the other files of its unity source.
namespace zot_search_report_loader_test {

using namespace jobs_test;

namespace {

// A search server that lets its connections read and write files of the reports folder only.
class ReportsServer : public ZOT_SearchServer {
public:
    ReportsServer(ZOT_SearchVirtualFactory* factory, uint32_t* error,
                  const tagZOT_NET_SERVER_OPTIONS& options, std::string reports)
        : ZOT_SearchServer(factory, 0, error, options, false), m_reports(std::move(reports)) {
        Start(error);
    }
    ~ReportsServer() override { StopAll(); }

    int CheckFileAccess(ZOT_NetServerAgent*, const char* path, int, char* root, char* realPath,
                        uint32_t capacity) override {
        ZOT_StrnCpy(root, m_reports.c_str(), capacity);
        ZOT_StrnCpy(realPath, path, capacity);
        return 1;
    }

private:
    std::string m_reports;
};

// The report operations of the server's agent, done on the folder's store; every other one refused.
int ServeReports(ReportFolder* folder, std::atomic<uint32_t>* uploads, bool viewReports, uint32_t op,
                 const void* const* in, void* const* out) {
    auto u32 = [&](int k) { return *static_cast<const uint32_t*>(in[k]); };
    auto text = [&](int k) { return *static_cast<const char* const*>(in[k]); };
    ZOT_SearchReportManager* store = folder->store.get();
    auto store_name = [](char* buffer, const std::string& name) {
        if (name.size() >= ZOT_SEARCH_TEXT_CAPACITY) return 0;
        memcpy(buffer, name.c_str(), name.size() + 1);
        return 1;
    };
    switch (op) {
    case ZOT_SEARCH_OP_GetReportFileName:
        if (!store->IsReportExists(0, u32(0))) return 0;
        return store->BuildReportFileName(u32(0), static_cast<char*>(out[0]), ZOT_SEARCH_TEXT_CAPACITY);
    case ZOT_SEARCH_OP_GetNextReportFileName:
        return store_name(static_cast<char*>(out[0]), std::string(folder->user.GetReportsDirectory()) +
                                                          "/incoming-" +
                                                          std::to_string(uploads->fetch_add(1)) + ".qvr");
    case ZOT_SEARCH_OP_IsReportExists: {
        uint32_t id = ZOT_ReportJobs::NO_ID;
        store->WithIndex([&](ZOT_SearchReportIndex& index) {
            return index.IsReportExists(u32(0), text(1), text(2), text(3), text(4), text(5), &id);
        });
        *static_cast<uint32_t*>(out[0]) = id;
        return 1;
    }
    case ZOT_SEARCH_OP_GetReportInfoObj: {
        if (!viewReports) return 0;
        ZOT_SearchReportInfo info;
        auto object = std::make_unique<ZOT_ConfigObj>("ReportInfo");
        if (!store->GetReportInfo(0, u32(0), &info) || !info.Serialize(object.get())) return 0;
        *static_cast<ZOT_ConfigObj**>(out[0]) = object.release();
        return 1;
    }
    case ZOT_SEARCH_OP_GetReportIndexObj: {
        if (!viewReports) return 0;
        auto object = std::make_unique<ZOT_ConfigObj>("ReportIndex");
        if (!store->WithIndex([&](ZOT_SearchReportIndex& index) { return index.Serialize(0, object.get()); }))
            return 0;
        *static_cast<uint32_t*>(out[0]) = 0;
        *static_cast<ZOT_ConfigObj**>(out[1]) = object.release();
        return 1;
    }
    case ZOT_SEARCH_OP_ImportReport: {
        // As the server's agent answers: 100145 for a report the store holds already.
        uint32_t error = 0;
        int stored = 0;
        if (!store->ImportReport(u32(0), text(1), &error, static_cast<uint32_t*>(out[1]), &stored)) return 0;
        *static_cast<uint32_t*>(out[0]) = stored ? 100145u : 1u;
        return 1;
    }
    case ZOT_SEARCH_OP_DeleteReport:
        return store->DeleteReport(u32(0), u32(1), 1);
    default:
        return 0;
    }
}

// A report store behind a search server on 127.0.0.1, a connected client and a loader over it.
struct LoaderBed : ReportFolder {
    LoaderBed() {
        factory.m_prepare = [this](search_test::RecordingAgent& agent) {
            agent.m_override = [this](uint32_t op, const void* const* in, void* const* outs) {
                return ServeReports(this, &uploads, viewReports.load(), op, in, outs);
            };
        };
        tagZOT_NET_SERVER_OPTIONS options;
        options.configDir = dir / "server-config";
        options.bindAddress = "127.0.0.1";
        uint32_t error = 0;
        server = std::make_unique<ReportsServer>(&factory, &error, options, user.GetReportsDirectory());
        EXPECT_EQ(server->IsValid(), 1) << error;
        client = std::make_unique<ZOT_SearchInterface>();
        client->GetNetTransport()->SetPinFile(dir / "known-servers");
        const int before = factory.m_created.load();
        EXPECT_EQ(client->Connect("127.0.0.1", server->GetPort(), test_wait::kPatienceMs, &error), 1)
            << error;
        EXPECT_TRUE(test_wait::WaitFor([&] { return factory.m_created.load() > before; }));
        loader = std::make_unique<ZOT_SearchReportLoader>(&config, &user, nullptr, client.get());
    }
    ~LoaderBed() {
        loader.reset();
        client.reset();
        server.reset();
    }

    search_test::RecordingFactory factory;
    std::atomic<uint32_t> uploads{0};
    std::atomic<bool> viewReports{true}; // off: the records and the index are refused, as to a user
                                         // without the right to view reports
    std::unique_ptr<ReportsServer> server;
    std::unique_ptr<ZOT_SearchInterface> client;
    std::unique_ptr<ZOT_SearchReportLoader> loader;
    ZOT_CaptureLogSink log;
    std::string out = dir / "out";
};

// Saves one report of a run of "run" per result count, each started 0.19 s after the one before, as
// run-<k>.qvr in the bed's folder, and lists its file.
void SaveRuns(LoaderBed& bed, const std::vector<uint32_t>& counts,
              std::vector<std::unique_ptr<ZOT_SearchReport>>* runs, ZOT_List<unsigned long>* files) {
    for (uint32_t k = 0; k < counts.size(); ++k) {
        runs->push_back(bed.MakeReport("run", counts[k], "store-host"));
        runs->back()->SetStartTime(133500000000000000ull + k * 1900000);
        runs->back()->SetStopTime(133500000000000000ull + k * 1900000 + 1500000);
        const std::string file = bed.dir / ("run-" + std::to_string(k) + ".qvr");
        uint32_t error = 0;
        ASSERT_EQ(runs->back()->Save(file.c_str(), nullptr, nullptr, &error), 1);
        files->AddItemToTail(0ul, file.c_str());
    }
}

// Temporary report copies left in the process's private temporary folder.
std::set<std::string> TempLeftovers() {
    char temp[4096] = "";
    EXPECT_EQ(ZOT_GetTempDir(temp, sizeof(temp)), 1);
    std::set<std::string> left;
    for (const std::string& name : Names(temp))
        if (name.rfind("report-", 0) == 0) left.insert(name);
    return left;
}

std::string ThisHost() {
    char host[260] = "";
    EXPECT_EQ(ZOT_GetHostName(host, sizeof(host)), 1);
    return host;
}

} // namespace

TEST(ZOT_SearchReportLoader, ExportWritesExactlyTheRequestedFiles) {
    struct Case {
        uint32_t format;
        const char* extension;
    };
    for (const Case& c : {Case{ZOT_REPORT_FORMAT_NATIVE, "qvr"}, Case{ZOT_REPORT_FORMAT_HTML, "html"}}) {
        SCOPED_TRACE(c.extension);
        LoaderBed bed;
        const uint32_t first = bed.Store("first", 3);
        bed.store->WithIndex([](ZOT_SearchReportIndex& index) { index.RaiseNextReportId(1234567); });
        const uint32_t second = bed.Store("second", 5);
        auto reports = bed.ListOf({first, second});
        ASSERT_EQ(Finish(*bed.loader, bed.loader->ExportReports(&reports->list, c.format, bed.out.c_str())),
                  ZOT_STATUS_FINISHED);
        EXPECT_STREQ(bed.loader->GetStatusString(), "Operation Successfully Completed");
        const std::string a = "trovix_report_000000." + std::string(c.extension);
        const std::string b = "trovix_report_1234567." + std::string(c.extension);
        EXPECT_EQ(Names(bed.out), (std::set<std::string>{a, b}));
        if (c.format == ZOT_REPORT_FORMAT_NATIVE) {
            ZOT_SearchReport back;
            uint32_t error = 0;
            ASSERT_EQ(back.Load((bed.out + "/" + b).c_str(), nullptr, &error), 1) << error;
            EXPECT_STREQ(back.GetLabel(), "second");
        } else {
            const std::string html = test_files::ReadAll(bed.out + "/" + a);
            EXPECT_NE(html.find("file1.log"), std::string::npos);
        }
        EXPECT_TRUE(TempLeftovers().empty());
    }
}

TEST(ZOT_SearchReportLoader, FailedExportsFailTheJobAndLeaveNoTemporaryFile) {
    {
        SCOPED_TRACE("refused format");
        LoaderBed bed;
        auto reports = bed.ListOf({bed.Store("a", 2)});
        EXPECT_EQ(Finish(*bed.loader,
                         bed.loader->ExportReports(&reports->list, ZOT_REPORT_FORMAT_SQL, bed.out.c_str())),
                  ZOT_ReportJobs::STATUS_FAILED);
        EXPECT_TRUE(
            bed.log.Contains("ZOT_SearchReportLoader::DoExportReports: invalid report format - 4", 5));
        EXPECT_TRUE(Names(bed.out).empty());
    }
    {
        SCOPED_TRACE("unwritable output");
        LoaderBed bed;
        auto reports = bed.ListOf({bed.Store("a", 2)});
        // (A name taken by a folder is no fault any more: the next free name is used.) A folder that
        // nobody can create anything in, not even root.
        EXPECT_EQ(Finish(*bed.loader, bed.loader->ExportReports(&reports->list, ZOT_REPORT_FORMAT_CSV, "/proc")),
                  ZOT_ReportJobs::STATUS_FAILED);
        EXPECT_TRUE(bed.log.Contains("Cannot create report files in /proc: ", 5));
        EXPECT_TRUE(TempLeftovers().empty());
    }
    {
        SCOPED_TRACE("staging folder swapped each time it is made");
        LoaderBed bed;
        auto reports = bed.ListOf({bed.Store("a", 2)});
        std::filesystem::create_directories(bed.out);
        // Someone who may write the folder moves each one away and puts their own at its name.
        const std::string away = bed.dir / "away";
        ASSERT_EQ(mkdir(away.c_str(), 0700), 0);
        std::atomic<uint32_t> swaps{0};
        ZOT_DropFolder::SetStageMadeHook([&](int folderFd, const char* name) {
            const std::string moved = away + "/" + std::to_string(swaps++);
            if (renameat(folderFd, name, AT_FDCWD, moved.c_str()) == 0) mkdirat(folderFd, name, 0755);
        });
        const uint32_t status =
            Finish(*bed.loader, bed.loader->ExportReports(&reports->list, ZOT_REPORT_FORMAT_CSV, bed.out.c_str()));
        ZOT_DropFolder::SetStageMadeHook({});
        EXPECT_EQ(status, ZOT_ReportJobs::STATUS_FAILED);
        EXPECT_GT(swaps.load(), 0u);
        EXPECT_TRUE(bed.log.Contains("Cannot create report files in " + bed.out + ": the staging folder " + bed.out +
                                         "/.trovix-stage-",
                                     5));
        EXPECT_TRUE(bed.log.Contains("changed under the export", 5));
    }
    {
        SCOPED_TRACE("report the server does not have");
        LoaderBed bed;
        auto reports = bed.ListOf({bed.Store("a", 2)});
        reports->records[0]->SetReportId(77);
        EXPECT_EQ(Finish(*bed.loader,
                         bed.loader->ExportReports(&reports->list, ZOT_REPORT_FORMAT_HTML, bed.out.c_str())),
                  ZOT_ReportJobs::STATUS_FAILED);
        EXPECT_TRUE(
            bed.log.Contains("ZOT_SearchReportLoader::DoExportReports: cannot get report info for - 77", 5));
        EXPECT_TRUE(Names(bed.out).empty());
        EXPECT_TRUE(TempLeftovers().empty());
    }
}

// Every file goes to the server, whose import decides whether it holds that very report: a report with the
// key, counts and times of a stored one but other results is stored, not taken for it. Each file is told
// as the server answered it.
TEST(ZOT_SearchReportLoader, ImportLeavesToTheServerWhetherItHoldsAReport) {
    LoaderBed bed;
    auto kept = bed.MakeReport("kept", 2, "store-host");
    // Another file found in the same folder, of the same size as the one it replaces.
    auto other = bed.MakeReport("kept", 1, "store-host");
    tagZOT_FILE_FIND_RESULT record{};
    record.fileName = "other.bin";
    record.type = ZOT_RESULT_TYPE_FILE;
    record.pathId = other->GetPathHash()->GetPathId(bed.files.c_str());
    record.size = 200;
    record.fileDate.lastWriteTime = ZOT_AbsTimeFromUnix(1773153000, 0);
    ASSERT_EQ(other->AddResultRecord(record, nullptr, nullptr), 1);
    for (ZOT_SearchReport* report : {kept.get(), other.get()}) {
        report->SetStartTime(133500000000000000ull);
        report->SetStopTime(133500000000000000ull + 1500000);
    }
    ASSERT_EQ(kept->IsSameReport(other.get()), 1);
    uint32_t keptId = ZOT_ReportJobs::NO_ID;
    ASSERT_EQ(bed.store->AddReport(nullptr, kept.get(), &keptId, nullptr), 1);
    auto fresh = bed.MakeReport("fresh", 4, "store-host");

    struct Case {
        const char* file;
        ZOT_SearchReport* report;
        int alreadyStored;
    };
    const Case cases[] = {{"same.qvr", kept.get(), 1}, {"other.qvr", other.get(), 0}, {"fresh.qvr", fresh.get(), 0}};
    ZOT_List<unsigned long> files;
    for (const Case& c : cases) {
        uint32_t error = 0;
        ASSERT_EQ(c.report->Save((bed.dir / c.file).c_str(), nullptr, nullptr, &error), 1) << error;
        files.AddItemToTail(0ul, (bed.dir / c.file).c_str());
    }
    ASSERT_EQ(Finish(*bed.loader, bed.loader->ImportReports(&files)), ZOT_STATUS_FINISHED);
    EXPECT_EQ(bed.store->GetReportCount(), 3u);
    const auto& told = bed.loader->GetImportedFiles();
    ASSERT_EQ(told.size(), std::size(cases));
    for (size_t k = 0; k < told.size(); ++k) {
        SCOPED_TRACE(cases[k].file);
        EXPECT_EQ(told[k].path, bed.dir / cases[k].file);
        EXPECT_EQ(told[k].alreadyStored, cases[k].alreadyStored);
        if (cases[k].alreadyStored) {
            EXPECT_EQ(told[k].reportId, keptId);
            continue;
        }
        EXPECT_NE(told[k].reportId, keptId);
        ZOT_SearchReport back;
        ASSERT_EQ(bed.store->LoadReport(0, told[k].reportId, &back, nullptr), 1);
        EXPECT_EQ(back.GetResultCount(), cases[k].report->GetResultCount());
        EXPECT_STREQ(back.GetFilePool()->GetRecord(back.GetResultCount() - 1)->fileName,
                     cases[k].report->GetFilePool()->GetRecord(back.GetResultCount() - 1)->fileName);
    }
}

// Files that are no reports among many of one import cost one error that names them (the GUI shows each
// error as a box), and the reports among them are still imported.
TEST(ZOT_SearchReportLoader, FilesOfAnImportThatAreNoReportsAreNamedInOneError) {
    LoaderBed bed;
    auto fresh = bed.MakeReport("fresh", 4, "store-host");
    uint32_t error = 0;
    ASSERT_EQ(fresh->Save((bed.dir / "fresh.qvr").c_str(), nullptr, nullptr, &error), 1);
    ZOT_List<unsigned long> files;
    std::vector<std::string> damaged;
    for (int k = 0; k < 12; ++k) {
        damaged.push_back(bed.dir / ("bad-" + std::to_string(k) + ".qvr"));
        ASSERT_TRUE(test_files::WriteAll(damaged.back(), "not a report"));
        files.AddItemToTail(0ul, damaged.back().c_str());
        if (k == 5) files.AddItemToTail(0ul, (bed.dir / "fresh.qvr").c_str());
    }
    ASSERT_EQ(Finish(*bed.loader, bed.loader->ImportReports(&files)), ZOT_STATUS_FINISHED);
    EXPECT_EQ(bed.store->GetReportCount(), 1u);
    std::vector<std::string> errors;
    for (const auto& entry : bed.log.GetEntries())
        if (entry.level >= 5) errors.push_back(entry.text);
    ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "" : errors[0]);
    EXPECT_NE(errors[0].find("12 of 13 files are no report files that read, and were not imported:"),
              std::string::npos)
        << errors[0];
    for (size_t k = 0; k < 10; ++k)
        EXPECT_NE(errors[0].find(damaged[k] + ": not a report file"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("(and 2 more)"), std::string::npos) << errors[0];
    // The job's account of each file names those not imported and why, for the box that ends an import.
    const auto& told = bed.loader->GetImportedFiles();
    ASSERT_EQ(told.size(), 13u);
    for (size_t k = 0; k < told.size(); ++k) {
        SCOPED_TRACE(told[k].path);
        EXPECT_EQ(told[k].refused, k == 6 ? "" : "not a report file");
        EXPECT_EQ(told[k].reportId == ZOT_ReportJobs::NO_ID, k != 6);
    }
}

// Runs of one command stored within one second share date, time, host, label and signature: each is
// stored once, whichever of them the server lists first.
TEST(ZOT_SearchReportLoader, ImportTellsReportsOfOneSecondApart) {
    LoaderBed bed;
    ZOT_List<unsigned long> files;
    std::vector<std::unique_ptr<ZOT_SearchReport>> runs;
    ASSERT_NO_FATAL_FAILURE(SaveRuns(bed, {51, 51, 52, 52}, &runs, &files));
    // The second one is stored already.
    uint32_t stored = ZOT_ReportJobs::NO_ID;
    ASSERT_EQ(bed.store->AddReport(nullptr, runs[1].get(), &stored, nullptr), 1);
    ASSERT_EQ(Finish(*bed.loader, bed.loader->ImportReports(&files)), ZOT_STATUS_FINISHED);
    ASSERT_EQ(bed.store->GetReportCount(), 4u);
    // Again: each is answered as the one stored, and nothing more is stored.
    bed.loader->StopAll();
    ASSERT_EQ(Finish(*bed.loader, bed.loader->ImportReports(&files)), ZOT_STATUS_FINISHED);
    ASSERT_EQ(bed.loader->GetImportedFiles().size(), 4u);
    for (const auto& told : bed.loader->GetImportedFiles())
        EXPECT_EQ(told.alreadyStored, 1) << told.path;
    for (const auto& run : runs) {
        uint32_t id = ZOT_ReportJobs::NO_ID;
        EXPECT_EQ(bed.store->WithIndex(
                      [&](ZOT_SearchReportIndex& index) { return index.IsReportExists(0, run.get(), &id); }),
                  1);
    }
    EXPECT_EQ(bed.store->GetReportCount(), 4u);
}

// A user who may not view reports cannot have the stored records compared: a report sharing the key of a
// stored one (another run of the same second) is not taken as stored but sent, and the server's import
// decides; the very report stored is answered as stored there, and nothing is stored twice.
TEST(ZOT_SearchReportLoader, ImportWithoutTheRightToViewReportsLetsTheServerDecide) {
    LoaderBed bed;
    bed.viewReports = false;
    ZOT_List<unsigned long> files;
    std::vector<std::unique_ptr<ZOT_SearchReport>> runs;
    ASSERT_NO_FATAL_FAILURE(SaveRuns(bed, {51, 52, 53}, &runs, &files));
    uint32_t stored = ZOT_ReportJobs::NO_ID;
    ASSERT_EQ(bed.store->AddReport(nullptr, runs[0].get(), &stored, nullptr), 1);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        bed.loader->StopAll();
        ASSERT_EQ(Finish(*bed.loader, bed.loader->ImportReports(&files)), ZOT_STATUS_FINISHED);
        EXPECT_EQ(bed.store->GetReportCount(), 3u);
        for (const auto& run : runs) {
            uint32_t id = ZOT_ReportJobs::NO_ID;
            EXPECT_EQ(bed.store->WithIndex([&](ZOT_SearchReportIndex& index) {
                return index.IsReportExists(0, run.get(), &id);
            }),
                      1);
        }
    }
    // The server's store keeps no upload of a report it held already.
    for (const std::string& name : Names(bed.user.GetReportsDirectory()))
        EXPECT_EQ(name.rfind("incoming-", 0), std::string::npos) << name;
}

// A report the server cannot be asked about (the connection is gone) is not imported, said with the
// reason, and the job fails: it is never passed over as stored.
TEST(ZOT_SearchReportLoader, ImportOverALostConnectionFailsWithTheReason) {
    LoaderBed bed;
    auto report = bed.MakeReport("lost", 3, "store-host");
    const std::string file = bed.dir / "lost.qvr";
    uint32_t error = 0;
    ASSERT_EQ(report->Save(file.c_str(), nullptr, nullptr, &error), 1);
    ZOT_List<unsigned long> files;
    files.AddItemToTail(0ul, file.c_str());
    bed.server.reset();
    EXPECT_EQ(Finish(*bed.loader, bed.loader->ImportReports(&files)), ZOT_ReportJobs::STATUS_FAILED);
    EXPECT_TRUE(bed.log.Contains("Cannot import report file - " + file + ": ", 5));
}

// Archive and export never replace what the folder holds (another server's archive, a user's file) and
// follow no link: a taken name gets "-1", "-2", ...; each report's file is told.
TEST(ZOT_SearchReportLoader, ArchiveAndExportNeverReplaceAFileOrFollowALink) {
    struct Case {
        const char* what;
        int archive;
        uint32_t format;
        const char* extension;
    };
    const Case cases[] = {
        {"archive", 1, ZOT_REPORT_FORMAT_NATIVE, "qvr"},
        {"native export", 0, ZOT_REPORT_FORMAT_NATIVE, "qvr"},
        {"HTML export", 0, ZOT_REPORT_FORMAT_HTML, "html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoaderBed bed;
        const uint32_t a = bed.Store("a", 2);
        const uint32_t b = bed.Store("b", 3);
        const uint32_t d = bed.Store("d", 4);
        auto name = [&](uint32_t id, const char* suffix) {
            char text[64];
            snprintf(text, sizeof(text), "trovix_report_%.6u%s.%s", id, suffix, c.extension);
            return std::string(text);
        };
        // a: a user's file and its "-1" taken; b: a link to a file outside; d: a link to nothing.
        ASSERT_TRUE(test_files::WriteAll(bed.out + "/" + name(a, ""), "the user's own"));
        ASSERT_TRUE(test_files::WriteAll(bed.out + "/" + name(a, "-1"), "the user's other"));
        const std::string victim = bed.dir / "victim";
        ASSERT_TRUE(test_files::WriteAll(victim, "outside"));
        ASSERT_EQ(symlink(victim.c_str(), (bed.out + "/" + name(b, "")).c_str()), 0);
        ASSERT_EQ(symlink((bed.dir / "nowhere").c_str(), (bed.out + "/" + name(d, "")).c_str()), 0);
        auto reports = bed.ListOf({a, b, d});
        const int started = c.archive ? bed.loader->ArchiveReports(&reports->list, bed.out.c_str())
                                      : bed.loader->ExportReports(&reports->list, c.format, bed.out.c_str());
        ASSERT_EQ(Finish(*bed.loader, started), ZOT_STATUS_FINISHED);
        EXPECT_EQ(test_files::ReadAll(bed.out + "/" + name(a, "")), "the user's own");
        EXPECT_EQ(test_files::ReadAll(bed.out + "/" + name(a, "-1")), "the user's other");
        EXPECT_EQ(test_files::ReadAll(victim), "outside");
        EXPECT_FALSE(std::filesystem::exists(bed.dir / "nowhere"));
        const std::vector<std::pair<uint32_t, std::string>> expected = {{a, bed.out + "/" + name(a, "-2")},
                                                                        {b, bed.out + "/" + name(b, "-1")},
                                                                        {d, bed.out + "/" + name(d, "-1")}};
        std::vector<std::pair<uint32_t, std::string>> written;
        for (const auto& file : bed.loader->GetWrittenFiles())
            written.emplace_back(file.reportId, file.path);
        EXPECT_EQ(written, expected);
        for (const auto& [id, path] : expected)
            EXPECT_GT(FileSize(path), 0) << path;
        EXPECT_EQ(bed.store->GetReportCount(), c.archive ? 0u : 3u);
    }
}

TEST(ZOT_SearchReportLoader, DeleteAndArchive) {
    LoaderBed bed;
    const uint32_t a = bed.Store("a", 1);
    const uint32_t b = bed.Store("b", 2);
    const uint32_t c = bed.Store("c", 3);
    auto deleted = bed.ListOf({a});
    ASSERT_EQ(Finish(*bed.loader, bed.loader->DeleteReports(&deleted->list)), ZOT_STATUS_FINISHED);
    EXPECT_EQ(bed.store->IsReportExists(0, a), 0);
    EXPECT_EQ(bed.store->GetReportCount(), 2u);

    bed.loader->StopAll();
    auto archived = bed.ListOf({b, c});
    ASSERT_EQ(Finish(*bed.loader, bed.loader->ArchiveReports(&archived->list, bed.out.c_str())),
              ZOT_STATUS_FINISHED);
    EXPECT_EQ(bed.store->GetReportCount(), 0u);
    EXPECT_EQ(Names(bed.out),
              (std::set<std::string>{"trovix_report_000001.qvr", "trovix_report_000002.qvr"}));
    ZOT_SearchReport back;
    uint32_t error = 0;
    ASSERT_EQ(back.Load((bed.out + "/trovix_report_000002.qvr").c_str(), nullptr, &error), 1);
    EXPECT_STREQ(back.GetLabel(), "c");
}

TEST(ZOT_SearchReportLoader, ArchiveKeepsDamagedAndMissingReportsInTheStoreAndFails) {
    LoaderBed bed;
    const uint32_t good = bed.Store("good", 2);
    const uint32_t missing = bed.Store("missing", 5);
    const uint32_t flipped = bed.Store("flipped", 3);
    const uint32_t empty = bed.Store("empty", 4);
    const uint32_t last = bed.Store("last", 6);
    auto stored = [&](uint32_t id) {
        char name[ZOT_SEARCH_TEXT_CAPACITY] = "";
        EXPECT_EQ(bed.store->BuildReportFileName(id, name, sizeof(name)), 1);
        return std::string(name);
    };
    std::string bytes = test_files::ReadAll(stored(flipped));
    bytes[bytes.size() / 2] ^= 0x40;
    ASSERT_TRUE(test_files::WriteAll(stored(flipped), bytes));
    ASSERT_EQ(truncate(stored(empty).c_str(), 0), 0);
    ASSERT_EQ(unlink(stored(missing).c_str()), 0);

    auto reports = bed.ListOf({good, missing, flipped, empty, last});
    EXPECT_EQ(Finish(*bed.loader, bed.loader->ArchiveReports(&reports->list, bed.out.c_str())),
              ZOT_ReportJobs::STATUS_FAILED);
    EXPECT_STREQ(bed.loader->GetStatusString(), "Operation Failed");
    // Words for the user: a console tool shows them without its debug output. A missing file is the
    // server's to read, not a local one that could not be written.
    const struct {
        uint32_t id;
        std::string said;
    } kept[] = {
        {missing, "Cannot download report " + std::to_string(missing) +
                      ": the server could not read its file (missing or unreadable)."},
        {flipped, "Cannot archive report - " + std::to_string(flipped) + ": "},
        {empty, "Cannot archive report - " + std::to_string(empty) + ": "},
    };
    for (const auto& k : kept) {
        EXPECT_TRUE(bed.log.Contains(k.said, 5)) << k.said;
        EXPECT_EQ(bed.store->IsReportExists(0, k.id), 1) << k.id;
    }
    EXPECT_TRUE(bed.log.Contains("3 of 5 reports could not be archived; they stay in the store.", 5));
    // The whole reports, before and after the failed ones, were archived and left the store; no copy of
    // a failed one stays.
    std::set<std::string> archived;
    for (uint32_t id : {good, last}) {
        EXPECT_EQ(bed.store->IsReportExists(0, id), 0) << id;
        char name[64];
        snprintf(name, sizeof(name), "trovix_report_%.6u.qvr", id);
        archived.insert(name);
    }
    EXPECT_EQ(Names(bed.out), archived);
}

// An archived copy whose folder does not sync is no copy to rely on: the report stays on the server and
// the job fails.
TEST(ZOT_SearchReportLoader, ArchiveWhoseFolderDoesNotSyncDeletesNothing) {
    LoaderBed bed;
    const uint32_t a = bed.Store("a", 2);
    const uint32_t b = bed.Store("b", 3);
    auto reports = bed.ListOf({a, b});
    // One sync fails: the copy that landed goes back (none was there) and the disk is well again.
    ZOT_SetSyncFolderFault(EIO, 0, 1);
    const uint32_t status = Finish(*bed.loader, bed.loader->ArchiveReports(&reports->list, bed.out.c_str()));
    const uint32_t failed = ZOT_GetSyncFolderFaults();
    ZOT_SetSyncFolderFault(0);
    EXPECT_GT(failed, 0u);
    EXPECT_EQ(status, ZOT_ReportJobs::STATUS_FAILED);
    EXPECT_EQ(bed.store->IsReportExists(0, a), 1);
    EXPECT_EQ(bed.store->IsReportExists(0, b), 1);
    EXPECT_TRUE(bed.loader->GetWrittenFiles().empty());
    // Said with the system's reason, not only "could not be written".
    EXPECT_TRUE(bed.log.Contains("Cannot download report " + std::to_string(a) + ": ", 5));
    EXPECT_TRUE(bed.log.Contains("(Input/output error).", 5));
}

TEST(ZOT_SearchReportLoader, DownloadLoadsTheReportAndDropsTheCopy) {
    LoaderBed bed;
    const uint32_t id = bed.Store("wanted", 6);
    ZOT_SearchReport target(&bed.config, &bed.user, nullptr);
    ASSERT_EQ(Finish(*bed.loader, bed.loader->DownloadReport(id, &target)), ZOT_STATUS_FINISHED);
    EXPECT_STREQ(target.GetLabel(), "wanted");
    EXPECT_EQ(target.GetResultCount(), 6u);
    EXPECT_TRUE(TempLeftovers().empty());

    bed.loader->StopAll();
    EXPECT_EQ(Finish(*bed.loader, bed.loader->DownloadReport(77, &target)), ZOT_ReportJobs::STATUS_FAILED);
    EXPECT_TRUE(
        bed.log.Contains("ZOT_SearchReportLoader::DoDownloadReport: cannot get report info for - 77", 5));
    EXPECT_TRUE(TempLeftovers().empty());
}

TEST(ZOT_SearchReportLoader, SummaryInEveryFormat) {
    LoaderBed bed;
    auto reports = bed.ListOf({bed.Store("one", 4), bed.Store("two", 6)});
    const std::vector<std::pair<uint32_t, const char*>> formats = {
        {0, "s.html"}, {1, "s.txt"}, {2, "s.csv"}, {5, "s.xml"}, {6, "s.pdf"}, {9, "s.xlsx"}, {14, "s.json"}};
    for (const auto& [format, name] : formats) {
        SCOPED_TRACE(name);
        bed.loader->StopAll();
        const std::string file = bed.out + "/" + name;
        ASSERT_EQ(Finish(*bed.loader,
                         bed.loader->SaveSummaryReport(&reports->list, file.c_str(), format, 0xFFFFFFFF, 30)),
                  ZOT_STATUS_FINISHED);
        EXPECT_GT(FileSize(file), 0);
    }
    const std::string html = test_files::ReadAll(bed.out + "/s.html");
    EXPECT_NE(html.find("Files of one"), std::string::npos);
    EXPECT_NE(html.find("Files of two"), std::string::npos);
    EXPECT_TRUE(TempLeftovers().empty());
}

TEST(ZOT_SearchReportLoader, ConsolidatedReportInItsThreeFormats) {
    LoaderBed bed;
    auto reports = bed.ListOf({bed.Store("one", 4), bed.Store("two", 8)});
    ZOT_List<unsigned long> modes;
    modes.AddItemToTail(100ul);
    modes.AddItemToTail(102ul);
    for (const auto& [format, name] :
         std::vector<std::pair<uint32_t, const char*>>{{0, "c.html"}, {6, "c.pdf"}, {9, "c.xlsx"}}) {
        SCOPED_TRACE(name);
        bed.loader->StopAll();
        const std::string file = bed.out + "/" + name;
        ASSERT_EQ(Finish(*bed.loader, bed.loader->SaveConsReport(&reports->list, &modes, file.c_str(), format,
                                                                 45, "All & Sundry")),
                  ZOT_STATUS_FINISHED);
        EXPECT_GT(FileSize(file), 0);
    }
    const std::string html = test_files::ReadAll(bed.out + "/c.html");
    EXPECT_NE(html.find("All &amp; Sundry"), std::string::npos);
    EXPECT_NE(html.find("File Extension"), std::string::npos);
    EXPECT_NE(html.find("File Size"), std::string::npos);
    EXPECT_TRUE(TempLeftovers().empty());
}

TEST(ZOT_SearchReportLoader, ConsolidatedJobStoppedMidwaySavesWhatItHas) {
    LoaderBed bed;
    auto reports = bed.ListOf({bed.Store("one", 4), bed.Store("two", 8), bed.Store("three", 8)});
    ZOT_List<unsigned long> modes;
    modes.AddItemToTail(100ul);
    const std::string file = bed.out + "/c.html";
    // Stopped as the first report ends: the job does not wait between reports.
    bed.loader->SetItemEndHook([&](uint32_t n) {
        if (n == 1) bed.loader->GetStopEvent()->Set();
    });
    ASSERT_EQ(bed.loader->SaveConsReport(&reports->list, &modes, file.c_str(), 0, 45, "Part"), 1);
    WaitEnd(*bed.loader);
    bed.loader->SetItemEndHook(nullptr);
    EXPECT_EQ(bed.loader->GetProcessStatus(), ZOT_STATUS_FINISHED);
    EXPECT_STREQ(bed.loader->GetStatusString(), "Operation Cancelled");
    const std::string html = test_files::ReadAll(file);
    // The reports table names each report by its command.
    EXPECT_NE(html.find("Find one"), std::string::npos);
    EXPECT_EQ(html.find("Find three"), std::string::npos);
    EXPECT_TRUE(TempLeftovers().empty());
}

TEST(ZOT_SearchReportLoader, ClassifyAndSearchFetchEveryReport) {
    LoaderBed bed;
    auto reports = bed.ListOf({bed.Store("four", 4), bed.Store("eight", 8)});
    ZOT_SearchClassifier classifier(&bed.config, &bed.user, nullptr, nullptr);
    ASSERT_EQ(Finish(*bed.loader, bed.loader->ClassifyReports(&reports->list, &classifier, 102, nullptr)),
              ZOT_STATUS_FINISHED);
    EXPECT_EQ(classifier.GetTotalFiles(), 12u);
    // Sizes cycle over 100, 200, 300, 400 bytes.
    EXPECT_EQ(classifier.GetTotalSpace(), 3u * (100 + 200 + 300 + 400));

    bed.loader->StopAll();
    auto command = engine_test::MakeCommand("<rules><name op='WILDCARD'>*.dat</name></rules>", {});
    ZOT_SearchReport result(&bed.config, &bed.user, nullptr);
    ASSERT_EQ(Finish(*bed.loader, bed.loader->SearchFiles(&reports->list, command.get(), &result)),
              ZOT_STATUS_FINISHED);
    EXPECT_EQ(result.GetResultCount(), 3u);
    EXPECT_TRUE(TempLeftovers().empty());
}

TEST(ZOT_SearchReportLoader, OwnersAreLookedUpOnlyForReportsOfThisHost) {
    LoaderBed bed;
    // The stored reports name another host: their files are not this host's to read.
    auto reports = bed.ListOf({bed.Store("remote", 4)});
    ZOT_SearchClassifier classifier(&bed.config, &bed.user, nullptr, nullptr);
    EXPECT_EQ(Finish(*bed.loader, bed.loader->ClassifyReports(&reports->list, &classifier, 103, nullptr)),
              ZOT_ReportJobs::STATUS_FAILED);
    EXPECT_TRUE(
        bed.log.Contains("ZOT_SearchReportLoader::DoLoadUsers: owners can be looked up only where the "
                         "files are - report of store-host",
                         5));
    EXPECT_TRUE(TempLeftovers().empty());

    bed.loader->StopAll();
    auto local = bed.MakeReport("local", 600, ThisHost().c_str());
    ASSERT_EQ(Finish(*bed.loader, bed.loader->LoadUsers(local.get())), ZOT_STATUS_FINISHED);
    EXPECT_EQ(bed.loader->GetLookupWorkers(), 2u);
    char owner[260] = "";
    ZOT_GetOwnerName(uint32_t(geteuid()), owner, sizeof(owner));
    ZOT_UserInfo* user = nullptr;
    ASSERT_EQ(local->GetUserList()->GetUserInfo(owner, &user), 1);
    EXPECT_EQ(user->GetTotalFiles(), 600u);
}

} // namespace zot_search_report_loader_test
