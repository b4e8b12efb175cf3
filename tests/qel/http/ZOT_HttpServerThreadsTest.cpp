#include "libqel/http/ZOT_HttpServer.h"

#include "common/WaitFor.h"
#include "qel/HttpToyApp.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// Debian's HTTP library is not built for ThreadSanitizer: the guards of its function-local statics are
// read without instrumentation, which the sanitizer reports as races inside the library. Its calls
// are left unchecked; our side of every exchange still is.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libcpp-httplib.so\n";
}

// StopAll waits for the handler in progress (a one-second one) and lets none start after.
TEST(ZOT_HttpServerThreads, StopAllWaitsForRunningHandlers) {
    HttpToyApp app;
    uint32_t error = 0;
    ASSERT_EQ(app.StartProcess(0, &error), 1) << error;
    const int port = static_cast<int>(app.GetPort());
    std::atomic<int> status{0};
    std::thread client([&] {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(30, 0);
        auto result = c.Get("/sleep");
        status = result ? result->status : -1;
    });
    ASSERT_TRUE(test_wait::WaitFor([&] { return app.sleepers.load() == 1; }, 10000)) << "the handler never began";
    EXPECT_EQ(app.StopAll(), 1);
    EXPECT_EQ(app.sleepersDone.load(), 1) << "StopAll returned while a handler ran";
    client.join();
    EXPECT_EQ(status.load(), 200); // the request in progress still got its answer

    const int handled = app.handled.load();
    httplib::Client late("127.0.0.1", port);
    late.set_connection_timeout(2, 0);
    auto result = late.Get("/page");
    EXPECT_FALSE(result && result->status == 200);
    EXPECT_EQ(app.handled.load(), handled);
}

// 32 clients at once: all 32 handlers are inside together (the pool is larger than the library's
// default of about eight), then each client goes on with pages and posts on its connection.
TEST(ZOT_HttpServerThreads, ThirtyTwoClientsAtOnce) {
    constexpr int kClients = 32;
    HttpToyApp app;
    app.gatherTarget = kClients;
    uint32_t error = 0;
    ASSERT_EQ(app.StartProcess(0, &error), 1) << error;
    const int port = static_cast<int>(app.GetPort());
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int k = 0; k < kClients; ++k) {
        clients.emplace_back([&, k] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(30, 0);
            c.set_keep_alive(true);
            auto gathered = c.Get("/gather");
            if (!gathered || gathered->status != 200) ++failures;
            for (int round = 0; round < 20; ++round) {
                auto page = c.Get("/page");
                const std::string body = "cid=" + std::to_string(k) + "&round=" + std::to_string(round);
                auto echo = c.Post("/echo", body, "application/x-www-form-urlencoded");
                if (!page || page->status != 200) ++failures;
                if (!echo || echo->body.find("field cid=" + std::to_string(k) + "\nfield round=" +
                                             std::to_string(round) + "\n") == std::string::npos)
                    ++failures;
            }
        });
    }
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(app.gathered.load(), kClients);
    EXPECT_EQ(app.StopAll(), 1);
}
