// ZOT_SelfTestRunner: the run order of trovix's self-tests — iterations, a single test, a start and a
// stop test — and the result line of every test; the local and the server self-test share it.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/containers/ZOT_List.h"
#include "libkor/containers/ZOT_ListItem.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/tool/ZOT_CmdTool.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

// How a self-test prints its run.
struct tagZOT_SELF_TEST_LAYOUT {
    const char* learnTest; // the test that learns the reference figures: first in every run
    const char* dashes;    // of the iteration header, after its number
    int nameWidth;         // of the name on a numbered line
    int singleWidth;       // of the name on a line of a single-test run
};

// Test is a registered test record with a `name` text; the list's item names are the test names. The
// options "i", "single_test", "start_test" and "stop_test" select what runs. Borrowed objects must
// outlive the runner.
template <typename Test> class ZOT_SelfTestRunner {
public:
    // Runs one test: 1 passed; message (260 bytes, empty on entry) may get one line.
    using RunFunc = std::function<int(Test* test, char* message)>;

    ZOT_SelfTestRunner(const tagZOT_SELF_TEST_LAYOUT& layout, ZOT_ConfigObj* options, ZOT_List<Test*>* tests,
                       RunFunc run)
        : m_layout(layout), m_options(options), m_tests(tests), m_run(std::move(run)) {}

    // 1 when every test that ran passed; 0 at the first failure or an unknown start test.
    int RunTests() {
        uint32_t iterations = 1;
        if (m_options->IsFieldExists("i")) m_options->GetField("i", &iterations);
        char single[260] = {};
        char startTest[260] = {};
        char stopTest[260] = {};
        m_options->GetField("single_test", single, sizeof(single));
        m_options->GetField("start_test", startTest, sizeof(startTest));
        m_options->GetField("stop_test", stopTest, sizeof(stopTest));
        if (single[0]) return RunSingleTest(single);

        for (uint32_t n = 1; n <= iterations; ++n) {
            printf("%.3ld %s\n\n", static_cast<long>(n), m_layout.dashes);
            long number = 0;
            for (auto* item = m_tests->GetHead(); item; item = item->GetNext()) {
                // The learning test has run: the walk goes on at the start test.
                if (number == 1 && startTest[0]) {
                    while (item && strcmp(item->GetName(), startTest) != 0)
                        item = item->GetNext();
                    if (!item) {
                        ZOT_CmdTool::PrintError("Invalid start test name - %s\n", startTest);
                        return 0;
                    }
                }
                Test* test = item->GetData();
                printf("%.3ld %-*s ... ", ++number, m_layout.nameWidth, test->name);
                if (!RunOne(test)) return 0;
                if (stopTest[0] && strcmp(stopTest, test->name) == 0) break;
            }
            printf("\n");
            if (iterations > 1 && n < iterations)
                std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        }
        return 1;
    }

    // The learning test, then the named one: 1 when both passed.
    int RunSingleTest(const char* name) {
        auto* learn = m_tests->GetListItem(m_layout.learnTest);
        if (!learn) {
            ZOT_REPORT(5, "Cannot access learn data test");
            return 0;
        }
        printf("%-*s ... ", m_layout.singleWidth, learn->GetData()->name);
        if (!RunOne(learn->GetData())) return 0;
        auto* test = m_tests->GetListItem(name);
        if (!test) {
            ZOT_REPORT(5, "Cannot access test - %s", name);
            return 0;
        }
        printf("%-*s ... ", m_layout.singleWidth, test->GetData()->name);
        return RunOne(test->GetData());
    }

private:
    int RunOne(Test* test) {
        char message[260] = {};
        fflush(stdout);
        const int result = m_run(test, message);
        const char* verdict = result == 1 ? "Ok" : "Error";
        if (message[0])
            printf("%s --> %s\n", verdict, message);
        else
            printf("%s\n", verdict);
        fflush(stdout);
        return result == 1 ? 1 : 0;
    }

    tagZOT_SELF_TEST_LAYOUT m_layout;
    ZOT_ConfigObj* m_options;
    ZOT_List<Test*>* m_tests;
    RunFunc m_run;
};
