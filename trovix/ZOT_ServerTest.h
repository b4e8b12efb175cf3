// ZOT_ServerTest: trovix's server self-test — counts the files of the test folders locally, then has a
// running server search them again and again over one logged-in connection, checks every report's
// totals against the count, and exports each report in every format and to the report database.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "trovix/ZOT_SelfTestDir.h"

#include <cstdint>
#include <string>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_SearchCommand;
class ZOT_SearchInterface;
class ZOT_SearchReport;

// The record a server test receives.
struct tagZOT_SRV_TEST_DATA {
    ZOT_List<uint32_t>* dirs; // the test folders (item names), in command-line order
    char name[260];           // the test's name
    char message[260];        // the test's one-line message, empty before the call
    int argument;             // the registered test's argument
};

class ZOT_ServerTest;
using ZOT_ServerTestFunc = int (ZOT_ServerTest::*)(ZOT_SearchInterface*, tagZOT_SRV_TEST_DATA*);

// One registered server test.
struct tagZOT_SRV_TEST_CMD {
    char name[260];
    int argument;
    ZOT_ServerTestFunc func;
};

// Options read: "i", "single_test", "start_test", "stop_test" (the run order), "test_database" (store a
// report in the database), "keep_test_files" and "timeout" (seconds; the bound of every wait). The test
// command file and the exported reports go to a private folder made for the run. The server must run
// on this machine with an account that can read the test folders, or the totals differ.
class ZOT_ServerTest : public ZOT_Object {
public:
    static constexpr uint32_t TEST_COUNT = 25;

    // The three objects are borrowed and must outlive the self-test.
    ZOT_ServerTest(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* options);
    ~ZOT_ServerTest() override;
    ZOT_ServerTest(const ZOT_ServerTest&) = delete;
    ZOT_ServerTest& operator=(const ZOT_ServerTest&) = delete;
    void Destroy() override { delete this; }

    // Registers every test in its order. 1.
    int Init();
    int InitTests();
    // 0 (logged) for a name that is already registered.
    int AddTest(const char* name, ZOT_ServerTestFunc func, int argument);
    // Runs the selected tests on the logged-in server: 1 when every test that ran passed.
    int RunTests(ZOT_SearchInterface* remote, ZOT_List<uint32_t>* dirs);
    // "Test File Scanner", then the named test: 1 when both passed.
    int RunSingleTest(ZOT_SearchInterface* remote, const char* name, ZOT_List<uint32_t>* dirs);

    void ResetLearnData();
    // Runs the command on the server as the temporary test command and fetches its report into report.
    // The temporary command is deleted again on every path once it was added. 1 on success.
    int ExecuteCommand(ZOT_SearchInterface* remote, ZOT_SearchCommand* command, ZOT_SearchReport* report);

    int TestFileScanner(ZOT_SearchInterface* remote, tagZOT_SRV_TEST_DATA* data);
    int TestSearch(ZOT_SearchInterface* remote, tagZOT_SRV_TEST_DATA* data);
    int TestReportFile(ZOT_SearchInterface* remote, tagZOT_SRV_TEST_DATA* data);
    int TestSqlDatabase(ZOT_SearchInterface* remote, tagZOT_SRV_TEST_DATA* data);

    void SetDebugLevel(uint32_t level) { m_debugLevel = level; }
    [[nodiscard]] uint32_t GetLearnedFiles() const { return m_learnedFiles; }
    [[nodiscard]] uint64_t GetLearnedSpace() const { return m_learnedSpace; }
    [[nodiscard]] const ZOT_List<tagZOT_SRV_TEST_CMD*>& GetTests() const { return m_tests; }

private:
    void DeleteAllTests();
    int RunOne(ZOT_SearchInterface* remote, tagZOT_SRV_TEST_CMD* test, ZOT_List<uint32_t>* dirs,
               char* message);
    // Writes the test command over the folders, imports it, runs it on the server and checks the
    // report's totals against the learned ones (a mismatch prints its line). 1 when all went well.
    int SearchAndCheck(ZOT_SearchInterface* remote, tagZOT_SRV_TEST_DATA* data, ZOT_SearchReport* report);
    // Waits while the temporary command is pending, running or paused; 1 with its final status.
    int WaitCommand(ZOT_SearchInterface* remote, uint32_t id, uint32_t* status);
    [[nodiscard]] uint64_t GetWaitLimitMs() const;

    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    ZOT_ConfigObj* m_options;
    uint32_t m_debugLevel = 0;
    uint32_t m_learnedFiles = 0;
    uint64_t m_learnedSpace = 0;
    ZOT_List<tagZOT_SRV_TEST_CMD*> m_tests{0};
    ZOT_SelfTestDir m_testDir;
};
