#include "libqel/http/ZOT_HttpServer.h"

#include "common/WaitFor.h"
#include "qel/HttpTestClient.h"
#include "qel/HttpToyApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using http_test::Connection;
using http_test::Request;

// StopAll waits for the handler in progress (a one-second one) and lets none start after.
TEST(ZOT_HttpServerThreads, StopAllWaitsForRunningHandlers) {
    HttpToyApp app;
    uint32_t error = 0;
    ASSERT_EQ(app.StartProcess(0, &error), 1) << error;
    const uint32_t port = app.GetPort();
    std::atomic<int> status{0};
    // An idle keep-alive connection and one that has sent half a head do not hold StopAll up.
    Connection idle(port);
    ASSERT_EQ(http_test::Fetch(port, Request("GET", "/page")).status, 200);
    ASSERT_TRUE(idle.Send(Request("GET", "/page")));
    ASSERT_EQ(idle.Read().status, 200);
    Connection half(port);
    ASSERT_TRUE(half.Send("GET /pa"));
    std::thread client([&] { status = http_test::Fetch(port, Request("GET", "/sleep")).status; });
    ASSERT_TRUE(test_wait::WaitFor([&] { return app.sleepers.load() == 1; })) << "the handler never began";
    EXPECT_EQ(app.StopAll(), 1);
    EXPECT_EQ(app.sleepersDone.load(), 1) << "StopAll returned while a handler ran";
    client.join();
    EXPECT_EQ(status.load(), 200); // the request in progress still got its answer

    const int handled = app.handled.load();
    Connection late(port);
    late.Send(Request("GET", "/page"));
    EXPECT_EQ(late.Read(false, 5000).status, 0); // must not be answered: a slow machine only looks less long
    EXPECT_TRUE(idle.WaitClosed());
    EXPECT_TRUE(half.WaitClosed());
    EXPECT_EQ(app.handled.load(), handled);
}

// 32 clients at once from two addresses: all 32 handlers are inside together, then each client goes on
// with pages and posts on its connection.
TEST(ZOT_HttpServerThreads, ThirtyTwoClientsAtOnce) {
    constexpr int kClients = 32;
    HttpToyApp app;
    app.gatherTarget = kClients;
    uint32_t error = 0;
    ASSERT_EQ(app.StartProcess(0, &error), 1) << error;
    const uint32_t port = app.GetPort();
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int k = 0; k < kClients; ++k) {
        clients.emplace_back([&, k] {
            Connection c(port, k % 2 ? "127.0.0.2" : "127.0.0.3");
            if (!c.Send(Request("GET", "/gather")) || c.Read().status != 200) ++failures;
            for (int round = 0; round < 20; ++round) {
                const std::string body = "cid=" + std::to_string(k) + "&round=" + std::to_string(round);
                c.Send(Request("GET", "/page"));
                if (c.Read().status != 200) ++failures;
                c.Send(Request("POST", "/echo", {"Content-Type: application/x-www-form-urlencoded"}, &body));
                if (c.Read().body.find("field cid=" + std::to_string(k) +
                                       "\nfield round=" + std::to_string(round) + "\n") == std::string::npos)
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

// One person's browsers and tools on one address: 16 that keep a connection idle, and 16 that load
// page after page on fresh connections, lose no request and wait on no time-out.
TEST(ZOT_HttpServerThreads, ABusyBrowserOnOneAddressLosesNothing) {
    HttpToyApp app;
    uint32_t error = 0;
    ASSERT_EQ(app.StartProcess(0, &error), 1) << error;
    std::vector<std::unique_ptr<Connection>> idle;
    for (int k = 0; k < 16; ++k) {
        idle.push_back(std::make_unique<Connection>(app.GetPort(), "127.0.0.2"));
        ASSERT_TRUE(idle.back()->Send(Request("GET", "/page")));
        ASSERT_EQ(idle.back()->Read().status, 200);
    }
    std::atomic<int> lost{0};
    std::vector<std::thread> loaders;
    for (int k = 0; k < 16; ++k)
        loaders.emplace_back([&] {
            for (int load = 0; load < 10; ++load)
                if (http_test::Fetch(app.GetPort(), Request("GET", "/page"), false, "127.0.0.2").status !=
                    200)
                    ++lost;
        });
    for (std::thread& loader : loaders)
        loader.join();
    EXPECT_EQ(lost.load(), 0) << "of 160 loads";
    // The idle ones still serve.
    for (auto& connection : idle) {
        ASSERT_TRUE(connection->Send(Request("GET", "/page")));
        EXPECT_EQ(connection->Read().status, 200);
    }
}
