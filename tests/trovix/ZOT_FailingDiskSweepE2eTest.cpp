// Every stored change of the built server swept over a disk that fails from each of the change's file
// steps on (every later call failing too, common/FailingDisk.h), then the server killed (kill -9) or,
// once the disk healed, stopped cleanly, and started again: every start works, no temporary file is left,
// a change told done is there, one told failed is not, and one whose outcome was told not known is, after
// a clean stop, what the running server showed. Each sweep prints its table.
#include "common/FailingDisk.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_SpaceMon.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libtrov/reports/ZOT_SearchReportIndex.h"
#include "trovix/TrovixRun.h"
#include "trovsrs/ServerProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Its own names, apart from the other files of its unity source.
namespace zot_failing_disk_sweep_test {

using failing_disk::FailingDisk;
using server_process::ServerProcess;
using trovix_test::RunResult;
using trovix_test::TrovixHome;
using trovix_test::WriteAll;

namespace {

// The order of the values matters: Sweep uses them as indexes into its three counts and prints
// these under the columns "told done", "told failed" and "told not known". A value added or moved
// needs the array, the summary line and the table's head changed with it.
enum class Told { Done, Failed, NotKnown };

const char* Word(Told told) {
    return told == Told::Done ? "done" : told == Told::Failed ? "failed" : "not known";
}

// Success outranks all wording. Otherwise only the phrase "is not known" makes the outcome
// NotKnown, and other text, an empty one too, counts as Failed. That is the strict side: Failed
// demands that the change is absent after either end, so a rewording of that phrase shows up as
// violations.
Told FromText(bool done, const std::string& text) {
    if (done) return Told::Done;
    return text.find("is not known") != std::string::npos ? Told::NotKnown : Told::Failed;
}

// How the server ends after the change.
enum class End { Kill, HealAndStop };

// Each test gets its own server with an injected disk, its own client folder and one stored
// command, "C", for the tests that need something to run, edit or refer to. A test describes its
// change as three functions; RunSweep does the rest and prints the tables. m_client is replaced at
// every restart, so these functions must reach it through the fixture and never keep the pointer.
class FailingDiskSweep : public testing::Test {
protected:
    // m_disk is built from m_server.Root(), so m_server must stay declared before it: members are
    // initialised in the order of their declaration, not of this list.
    FailingDiskSweep() : m_server(test_paths::kServerProgram), m_disk(m_server.Root()) {}

    // The disk's environment has to be added before Start, because a process takes its environment
    // when it is launched. The disk is not armed yet, so the start and the adding of "C" run on a
    // sound disk. The password of the first start is kept, as every later login uses it. A fatal
    // failure here, one inside Ok included, keeps the test's body from running.
    void SetUp() override {
        ASSERT_TRUE(m_disk.IsReady());
        m_server.AddEnvironment(m_disk.Environment(TROV_FAILING_DISK_SHIM));
        ASSERT_TRUE(m_server.Start()) << m_server.Output();
        m_password = m_server.FirstStartPassword();
        ASSERT_TRUE(Connect());
        m_tree = m_home.Root() + "/tree";
        std::filesystem::create_directories(m_tree);
        for (const char* name : {"a.log", "b.log", "c.log"})
            ASSERT_TRUE(WriteAll(m_tree + "/" + name, name));
        Ok({"-server_add_command", "C", "-dir", m_tree, "-pattern", "*.log"});
    }

    // Needed again after each restart, since the old client was connected to a process that is
    // gone. Its object is destroyed when the new one is assigned. A failed login leaves m_client
    // null, so callers must assert on the result before they go on.
    bool Connect() {
        m_client = m_server.Login(QEL_DEFAULT_LOGIN_USER, m_password.c_str());
        return m_client != nullptr;
    }

    // The arguments are taken by value, so the connection words are appended to a copy. The port
    // is asked for at each call, which keeps calls right after a restart, and the password goes
    // through the environment, not the command line.
    RunResult Trovix(std::vector<std::string> args) {
        args.insert(args.end(), {"-host", "127.0.0.1", "-port", std::to_string(m_server.GetPort())});
        return m_home.Run(args, {"TROVIX_PASSWORD=" + m_password}, 300);
    }
    // For steps that must work, not for the change under test. The assertion leaves only this
    // function, so a caller that must not go on has to check for the fatal failure itself, as
    // Sweep does around prepare.
    void Ok(const std::vector<std::string>& args) {
        const RunResult run = Trovix(args);
        ASSERT_EQ(run.exitCode, 0) << args[0] << "\n" << run.out << run.err;
    }
    // The verdict comes from the exit code first and then from the text of both streams, while
    // m_said keeps only the error stream for the table. Must be the way a change made through
    // trovix is reported, or its row shows no reason.
    Told Answer(const std::vector<std::string>& args) {
        const RunResult run = Trovix(args);
        // What trovix says of a server's certificate it pins is no answer to the change.
        std::string said;
        std::istringstream lines(run.err);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("The certificate of ", 0) != 0) said += line + "\n";
        m_said = run.exitCode == 0 ? "" : said;
        return FromText(run.exitCode == 0, run.out + said);
    }
    // The counterpart of Answer for changes made through the client library: only a return of 1 is
    // done, and any other value is judged by the client's last reason. Call it straight after the
    // change, before another client call is made.
    Told ToldBy(int done) {
        m_said = done == 1 ? "" : m_client->GetLastReason();
        return FromText(done == 1, m_client->GetLastReason());
    }
    // A line for the table: the first line of what the client was told, names of the test folder cut.
    std::string Said() {
        std::string line = m_said;
        // Trailing line ends go first, or the next loop would turn them into a dangling " / ".
        // After it, "a\nb" reads "a / b".
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        for (size_t at; (at = line.find('\n')) != std::string::npos;)
            line.replace(at, 1, " / ");
        for (size_t at; (at = line.find(m_server.Root())) != std::string::npos;)
            line.replace(at, m_server.Root().size(), "");
        // A bar would end the cell early and shift the remaining columns of the table's row.
        for (char& ch : line)
            if (ch == '|') ch = '/';
        // The length is measured after the folder names were cut, so long paths do not use up the
        // 240 bytes kept for the message.
        return line.size() > 240 ? line.substr(0, 240) + "..." : line;
    }

    // EXPECT is used because ASSERT cannot stand in a function that returns a value. A failed call
    // therefore marks the test as failed, and the count of whatever the index holds is still
    // returned.
    uint32_t ReportCount() {
        ZOT_SearchReportIndex index(nullptr, nullptr, nullptr);
        uint32_t status = 0;
        EXPECT_EQ(m_client->GetReportIndex(0, &status, &index), 1);
        return index.Count();
    }
    bool CommandExists(const std::string& name) {
        uint32_t exists = 0, id = 0;
        EXPECT_EQ(m_client->IsCommandExists(name.c_str(), &exists, &id), 1);
        return exists != 0;
    }
    // The id starts at 0, so a call that does not set it yields 0. Callers here ask for commands
    // that they know to be stored.
    uint32_t CommandId(const std::string& name) {
        uint32_t exists = 0, id = 0;
        EXPECT_EQ(m_client->IsCommandExists(name.c_str(), &exists, &id), 1);
        return id;
    }

    // Files a write that never finished would leave in the server's folders.
    std::vector<std::string> Leftovers() {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_server.StateDir())) {
            // Only the last part of the path is tested: ".tmp-" may stand anywhere in it,
            // ".report_stage_" only at its start. Folders are entries too, so a staging folder is
            // found by its own name even when the files in it have ordinary ones.
            const std::string name = entry.path().filename().string();
            if (name.find(".tmp-") != std::string::npos || name.rfind(".report_stage_", 0) == 0)
                found.push_back(entry.path().string());
        }
        return found;
    }

    // A change swept: prepare(k) runs on a sound disk before step k's try, change(k) makes the change and
    // says what the client was told, changed(k) reads from the server whether it holds the change.
    struct Change {
        const char* what;
        // May be null when a fresh k is all the preparation that a try needs.
        std::function<void(uint32_t)> prepare;
        std::function<Told(uint32_t)> change;
        // Called twice for each try, before the server ends and after it has started again, so it
        // must change nothing and must answer for this k alone, whatever earlier tries left
        // stored.
        std::function<bool(uint32_t)> changed;
    };

    // Sweeps the change over every step with each end; the table's lines go to out.
    void Sweep(const Change& c, std::ostringstream* table) {
        // Both ends run on the same server and state, one after the other, so the second sweep
        // starts with everything that the first one left stored.
        for (const End end : {End::Kill, End::HealAndStop}) {
            const char* how = end == End::Kill ? "kill -9" : "heal, stop";
            uint32_t counts[3] = {0, 0, 0};
            uint32_t steps = 0;
            std::string violations;
            // The loop has no end condition: the first try in which no step fails ends it. If a
            // change always made five file steps, tries 0 to 4 would each hit a failure and try 5
            // would run through, six tries in all.
            for (uint32_t from = 0;; ++from) {
                // Keeps the names of the two sweeps apart: step 3 adds "u3" before a kill and
                // "u1003" before a clean stop. The limit of 200 steps keeps the ranges from
                // meeting. With a shared k, the second sweep would find the first one's change
                // already there.
                const uint32_t k = from + (end == End::Kill ? 0 : 1000);
                SCOPED_TRACE(std::string(c.what) + ", " + how + ", failing from step " + std::to_string(from));
                ASSERT_LT(from, 200u) << "the change never ended without a failed step";
                // A fatal assertion inside prepare returns only from prepare, so it is checked
                // here. Preparation comes before Arm, or its own file steps would be the ones that
                // fail.
                if (c.prepare) ASSERT_NO_FATAL_FAILURE(c.prepare(k));
                m_disk.Arm(m_server.StateDir(), EIO, from);
                // A change may return without setting m_said, as the command edit does when its
                // read fails; the row would then show the previous try's message.
                m_said.clear();
                const Told told = c.change(k);
                // The first failed call, the failure flag and the step count are taken before
                // changed(k) is asked, so that nothing the query does can add to them.
                std::string firstFailed = m_disk.FirstFailed();
                if (firstFailed.find(m_server.StateDir()) != std::string::npos)
                    firstFailed.replace(firstFailed.find(m_server.StateDir()), m_server.StateDir().size(), "state");
                const bool anyFailed = m_disk.Failed() != 0;
                const uint32_t seen = m_disk.Steps();
                // What the running server shows (reads never fail).
                const bool shown = c.changed(k);
                // The two orders differ on purpose. The kill comes while the disk still fails, so
                // the server gets no chance to finish or tidy up on a sound disk. For the clean
                // stop the disk heals first, so what the server writes while stopping can succeed.
                if (end == End::Kill) {
                    ASSERT_TRUE(m_server.Kill());
                    m_disk.Heal();
                } else {
                    m_disk.Heal();
                    ASSERT_EQ(m_server.Terminate(), 0) << m_server.Output();
                }
                ASSERT_TRUE(m_server.Start()) << "the start after " << how << " failed:\n" << m_server.Output();
                ASSERT_TRUE(Connect());
                const bool kept = c.changed(k);
                // Looked for after the new start, so a temporary file that the start itself
                // removes is no violation.
                const std::vector<std::string> left = Leftovers();
                std::string wrong;
                if (!left.empty()) wrong += " left " + left[0] + ";";
                // Done needs the change both in the running server and after the restart; failed
                // needs it in neither. Told failed with shown false and kept true, for example,
                // means that a change reported as failed came back with the restart, and is wrong.
                if (told == Told::Done && (!kept || !shown)) wrong += " told done, not kept;";
                if (told == Told::Failed && (kept || shown)) wrong += " told failed, kept;";
                // After a kill an unknown outcome may go either way. After a clean stop it must
                // match what the running server showed, kept or gone.
                if (told == Told::NotKnown && end == End::HealAndStop && kept != shown)
                    wrong += std::string(" not known, running server showed it ") + (shown ? "kept" : "gone") +
                             ", the next start " + (kept ? "kept" : "gone") + ";";
                // ADD_FAILURE does not end the sweep, so the remaining steps are still tried and
                // the table shows every violation.
                if (!wrong.empty()) {
                    ADD_FAILURE() << c.what << ", " << how << ", failing from step " << from << " ("
                                  << firstFailed << "), told " << Word(told) << ":" << wrong;
                    violations += " " + std::to_string(from) + ":" + wrong;
                }
                // Each try counts here, the last one without a failure too, so "told done" is
                // normally at least 1 even if every failed step was reported as failed.
                ++counts[static_cast<int>(told)];
                m_rows << "| " << c.what << " | " << how << " | " << from << " | "
                       << (firstFailed.empty() ? "(none)" : firstFailed) << " | " << Word(told) << " | "
                       << (shown ? "yes" : "no") << " | " << (kept ? "yes" : "no") << " | "
                       << (wrong.empty() ? "ok" : wrong) << " | " << Said() << " |\n";
                // The end depends on whether a step failed, not on what was told: a change may be
                // told done although one of its file steps failed, and later steps must still be
                // swept.
                if (!anyFailed) {
                    EXPECT_EQ(told, Told::Done) << "no step failed";
                    // Only the try without a failure runs the change through undisturbed, so only
                    // its count is the change's real number of steps.
                    steps = seen;
                    // One list is enough for both ends, as the change itself is the same; it is
                    // taken from the first sweep.
                    if (end == End::Kill) {
                        m_stepNames = m_disk.Passed();
                        for (size_t at; (at = m_stepNames.find(m_server.StateDir())) != std::string::npos;)
                            m_stepNames.replace(at, m_server.StateDir().size(), "state");
                    }
                    break;
                }
            }
            *table << "| " << c.what << " | " << how << " | " << steps << " | " << counts[0] << " | "
                   << counts[1] << " | " << counts[2] << " | " << (violations.empty() ? "none" : violations)
                   << " |\n";
        }
    }

    // An assertion that fails in Sweep leaves only Sweep, so the tables are still printed with the
    // rows gathered until then; just the summary line of the interrupted end is missing.
    void RunSweep(const Change& c) {
        std::ostringstream table;
        table << "| change | end | file steps | told done | told failed | told not known | wrong |\n"
              << "|---|---|---|---|---|---|---|\n";
        // Sweep writes its summary lines straight into table and its rows into m_rows, which is
        // why the two tables come out one after the other although one loop fills both.
        Sweep(c, &table);
        table << "\n| change | end | failing from step | first failed call | told | running server shows it | "
                 "next start has it | check | what the client was told |\n|---|---|---|---|---|---|---|---|---|\n"
              << m_rows.str() << "\nThe steps of a " << c.what << " on a sound disk:\n" << m_stepNames;
        // The text goes through "%s" because messages and paths in it could contain percent signs.
        std::printf("%s", table.str().c_str());
        RecordProperty("table", table.str());
    }

    // Declared first because m_disk needs its root, and so destroyed after the members below it,
    // the client among them.
    ServerProcess m_server;
    FailingDisk m_disk;
    TrovixHome m_home;
    std::string m_password;
    std::string m_tree;
    std::string m_stepNames; // the steps of the change made on a sound disk, one a line
    std::string m_said;      // what the client was told of the last change, when it was not done
    std::ostringstream m_rows;
    // Declared last, so it is destroyed first, while the server object still exists.
    std::unique_ptr<ZOT_SearchInterface> m_client;
};

// Makes a name of its own for each try: Tag("u", 3) is "u3".
std::string Tag(const char* stem, uint32_t k) {
    return stem + std::to_string(k);
}

// No preparation is needed: every k names a user that no earlier try has asked for, so the user's
// existence alone tells whether this try's add was kept.
TEST_F(FailingDiskSweep, UserAdd) {
    RunSweep({"user add", nullptr,
              [&](uint32_t k) {
                  uint32_t id = 0;
                  return ToldBy(m_client->AddUser(Tag("u", k).c_str(), "pw of a user", 1, &id));
              },
              [&](uint32_t k) {
                  uint32_t exists = 0;
                  EXPECT_EQ(m_client->IsUserExists(Tag("u", k).c_str(), &exists), 1);
                  return exists != 0;
              }});
}

// The add is two saves (the command, then its folders and rules); a command the second failed on is taken
// back, and one that cannot be is named as stored without its folders: the change asked for is the command
// with its folders.
TEST_F(FailingDiskSweep, CommandAdd) {
    RunSweep({"command add", nullptr,
              [&](uint32_t k) {
                  return Answer({"-server_add_command", Tag("c", k), "-dir", m_tree, "-pattern", "*.log"});
              },
              [&](uint32_t k) {
                  // A missing command ends the check here, so GetCommand is asked only for one
                  // that exists. The count of inputs below then makes a command stored without its
                  // folders read as not added.
                  if (!CommandExists(Tag("c", k))) return false;
                  ZOT_SearchCommand command(nullptr);
                  EXPECT_EQ(m_client->GetCommand(CommandId(Tag("c", k)), &command), 1);
                  return command.GetInputs()->Count() != 0;
              }});
}

// All tries edit the same command, so the value has to tell them apart: k = 3 stores 5003 and k =
// 1003 stores 6003. A limit left by an earlier try is thus never taken for this one's.
TEST_F(FailingDiskSweep, CommandEdit) {
    RunSweep({"command edit", nullptr,
              [&](uint32_t k) {
                  const uint32_t id = CommandId("C");
                  ZOT_SearchCommand command(nullptr);
                  // Without the command as read there is nothing to send back, so no edit was made
                  // and the try counts as failed.
                  if (m_client->GetCommand(id, &command) != 1) return Told::Failed;
                  command.SetMaxSearchResult(5000 + k);
                  return ToldBy(m_client->SetCommand(id, &command));
              },
              [&](uint32_t k) {
                  ZOT_SearchCommand command(nullptr);
                  EXPECT_EQ(m_client->GetCommand(CommandId("C"), &command), 1);
                  return command.GetMaxSearchResult() == 5000 + k;
              }});
}

// For k = 3 the preparation adds "i3", exports, and deletes "i3" again; only a successful import
// can bring it back. The export lies in the client's folder, outside the state folder whose disk
// is armed.
TEST_F(FailingDiskSweep, ConfigurationImport) {
    const std::string file = m_home.Root() + "/export.cfg";
    RunSweep({"configuration import",
              [&](uint32_t k) {
                  // A backup holding one command more than the server, taken on a sound disk.
                  uint32_t id = 0;
                  ASSERT_EQ(m_client->AddCommand(Tag("i", k).c_str(), &id), 1);
                  // The path is the same for each try; removing a file that is not there yet, as
                  // in the first try, is no error.
                  std::filesystem::remove(file);
                  Ok({"-server_export_config", file});
                  // Without this the command would still be stored, and changed(k) would be true
                  // even after a failed import.
                  ASSERT_EQ(m_client->DeleteCommand(id), 1);
              },
              [&](uint32_t) { return Answer({"-server_import_config", file}); },
              [&](uint32_t k) { return CommandExists(Tag("i", k)); }});
}

TEST_F(FailingDiskSweep, JobAdd) {
    RunSweep({"job add", nullptr,
              [&](uint32_t k) {
                  ZOT_PeriodicJob job(Tag("j", k).c_str());
                  // What is swept is the storing of the job, not a run of it, so it is added
                  // disabled.
                  job.SetEnabled(0);
                  job.SetTimeUnits(ZOT_JOB_UNITS_DAYS);
                  job.SetTimeOfDay("03:00");
                  job.AddCommand(CommandId("C"));
                  return ToldBy(m_client->AddPeriodicJob(Tag("j", k).c_str(), &job));
              },
              [&](uint32_t k) {
                  uint32_t exists = 0;
                  EXPECT_EQ(m_client->IsPeriodicJobExists(Tag("j", k).c_str(), &exists), 1);
                  return exists != 0;
              }});
}

TEST_F(FailingDiskSweep, MonitorAdd) {
    // Each try watches a folder of its own, because the list is searched by path below. The other
    // functions hold this one by reference, which is sound as RunSweep returns before it goes out
    // of scope.
    auto folder = [&](uint32_t k) { return m_home.Root() + "/" + Tag("m", k); };
    RunSweep({"monitor add", [&](uint32_t k) { std::filesystem::create_directories(folder(k)); },
              [&](uint32_t k) {
                  ZOT_SpaceMon monitor;
                  monitor.SetPath(folder(k).c_str());
                  return ToldBy(m_client->AddSpaceMonitor(&monitor));
              },
              [&](uint32_t k) {
                  ZOT_SpaceMonList list;
                  EXPECT_EQ(m_client->GetSpaceMonitorList(&list, 0), 1);
                  for (auto* item = list.GetHead(); item; item = item->GetNext())
                      if (folder(k) == item->GetData()->GetPath()) return true;
                  return false;
              }});
}

TEST_F(FailingDiskSweep, SmtpSave) {
    RunSweep({"SMTP save", nullptr,
              [&](uint32_t k) {
                  uint32_t status = 0;
                  const int done = m_client->SetupSmtpServer(Tag("smtp", k).c_str(), "", "", "ops@example.org",
                                                             25, 0, 0, 0, 0, &status);
                  // The call has two answers, its return value and status, and the save is done
                  // only if both are 1. Anything else is passed on as 0, so that the client's
                  // reason is read.
                  return ToldBy(done == 1 && status == 1 ? 1 : 0);
              },
              [&](uint32_t k) {
                  ZOT_ConfigObj* setup = nullptr;
                  EXPECT_EQ(m_client->GetSmtpServerSetup(&setup), 1);
                  // The setup handed out belongs to the caller, and this frees it on return. With
                  // no setup, or no such field, server stays empty and matches no tag.
                  std::unique_ptr<ZOT_ConfigObj> owned(setup);
                  char server[260] = "";
                  if (owned) owned->GetField("SMTP Server", server, sizeof(server));
                  return Tag("smtp", k) == server;
              }});
}

// Reports pile up over the tries, so the count is taken anew before each one: with 2 stored
// before, only a third one shows that this try's report was kept.
TEST_F(FailingDiskSweep, ReportStore) {
    uint32_t before = 0;
    RunSweep({"report store", [&](uint32_t) { before = ReportCount(); },
              [&](uint32_t) { return Answer({"-server_execute_command", "C"}); },
              [&](uint32_t) { return ReportCount() > before; }});
}

TEST_F(FailingDiskSweep, ReportImport) {
    // A folder for each k, so that an import finds only the report exported for its own try.
    auto folder = [&](uint32_t k) { return m_home.Root() + "/" + Tag("exported", k); };
    RunSweep({"report import",
              [&](uint32_t k) {
                  // One report of its own each time, exported on a sound disk and then deleted.
                  Ok({"-server_delete_all_reports"});
                  Ok({"-server_execute_command", "C"});
                  std::filesystem::create_directories(folder(k));
                  Ok({"-server_export_reports", "-reports_dir", folder(k)});
                  Ok({"-server_delete_all_reports"});
              },
              [&](uint32_t k) { return Answer({"-server_import_reports", "-reports_dir", folder(k)}); },
              [&](uint32_t) { return ReportCount() > 0; }});
}

// Here the change is an absence: changed is true once no report is left. That is why the
// preparation insists on exactly one report, the one whose id is deleted. Told failed with the
// report gone is then a violation like any other.
TEST_F(FailingDiskSweep, ReportDelete) {
    uint32_t id = 0;
    RunSweep({"report delete",
              [&](uint32_t) {
                  Ok({"-server_delete_all_reports"});
                  Ok({"-server_execute_command", "C"});
                  ZOT_SearchReportIndex index(nullptr, nullptr, nullptr);
                  uint32_t status = 0;
                  ASSERT_EQ(m_client->GetReportIndex(0, &status, &index), 1);
                  ASSERT_EQ(index.Count(), 1u);
                  id = index.GetHead()->GetData()->GetReportId();
              },
              [&](uint32_t) { return Answer({"-server_delete_report", "-id", std::to_string(id)}); },
              [&](uint32_t) { return ReportCount() == 0; }});
}

// Reports written by trovix into a folder of the user's (export, archive), the folder's disk failing from
// each step on: a report file called done is there whole, one called failed is not there, and an archive
// called failed leaves the server's reports stored.
TEST_F(FailingDiskSweep, ReportExportAndArchive) {
    // The failing disk is under trovix here, not under the server's state, and nothing is
    // restarted, so this test has a loop of its own in place of Sweep. An assertion that fails in
    // it ends the test before the table is printed.
    std::ostringstream table;
    table << "| words | failing from step | first failed call | told | report files | server's reports | check | "
             "what the client was told |\n|---|---|---|---|---|---|---|---|\n";
    for (const char* words : {"-server_export_reports", "-server_archive_all_reports"}) {
        for (uint32_t from = 0;; ++from) {
            SCOPED_TRACE(std::string(words) + ", failing from step " + std::to_string(from));
            ASSERT_LT(from, 200u);
            // An export leaves the server's report in place, while an archive may have taken it
            // away, so a new one is made only when none is stored. Every try thus starts with
            // exactly one.
            if (ReportCount() == 0) Ok({"-server_execute_command", "C"});
            ASSERT_EQ(ReportCount(), 1u);
            // A new folder for each try and word, so the file count below cannot include a file
            // from an earlier try.
            const std::string folder = m_home.Root() + "/out-" + std::to_string(from) + words;
            std::filesystem::create_directories(folder);
            m_disk.Arm(folder, EIO, from);
            std::vector<std::string> args = {words, "-reports_dir", folder, "-host", "127.0.0.1", "-port",
                                             std::to_string(m_server.GetPort())};
            // Trovix() is not used because it passes no disk environment: this time the client
            // process itself has to run on the failing disk.
            std::vector<std::string> env = m_disk.Environment(TROV_FAILING_DISK_SHIM);
            env.push_back("TROVIX_PASSWORD=" + m_password);
            const RunResult run = m_home.Run(args, env, 300);
            m_disk.Heal();
            const bool anyFailed = m_disk.Failed() != 0;
            std::string said;
            std::istringstream lines(run.err);
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("The certificate of ", 0) != 0) said += line + " ";
            const Told told = FromText(run.exitCode == 0, said);
            uint32_t files = 0;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().extension() == ".qvr") ++files;
            const uint32_t stored = ReportCount();
            std::string wrong;
            // A try told not known passes whatever is there. Done needs exactly one file; failed
            // needs none, and the report still on the server, so that a failed archive loses
            // nothing.
            if (told == Told::Done && files != 1) wrong += " told done, no file;";
            if (told == Told::Failed && files != 0) wrong += " told failed, a file is there;";
            if (told == Told::Failed && stored != 1) wrong += " told failed, the server's report is gone;";
            if (!wrong.empty()) ADD_FAILURE() << words << " failing from step " << from << ":" << wrong << " " << said;
            std::string first = m_disk.FirstFailed();
            if (first.find(folder) != std::string::npos) first.replace(first.find(folder), folder.size(), "out");
            table << "| " << words << " | " << from << " | " << (first.empty() ? "(none)" : first) << " | "
                  << Word(told) << " | " << files << " | " << stored << " | " << (wrong.empty() ? "ok" : wrong)
                  << " | " << said.substr(0, 200) << " |\n";
            // As in Sweep, the first try without a failed step ends the loop. The break leaves
            // only the inner one, so the next word starts again from step 0.
            if (!anyFailed) {
                EXPECT_EQ(told, Told::Done);
                break;
            }
        }
    }
    std::printf("%s", table.str().c_str());
    RecordProperty("table", table.str());
}

} // namespace

} // namespace zot_failing_disk_sweep_test
