// The copy of the login data a save of the users makes under the owner lock (ZOT_SavedLogins::Of), and a
// login's look-up in it, at 20,000 and 200,000 users.
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/ZOT_QelUser.h"
#include "libtrov/config/ZOT_SavedLogins.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

// The order of the members matters: users is given the address of product, so product must be
// constructed first and destroyed last.
struct Configuration {
    QEL_Config product{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser users{&product, nullptr};
    explicit Configuration(int count) {
        for (int i = 0; i < count; ++i) {
            auto user = std::make_unique<ZOT_QelUser>();
            user->SetUserName(("user-" + std::to_string(i)).c_str());
            user->SetPassword(("password-" + std::to_string(i)).c_str());
            user->SetPermissions(7);
            // The pointer is released only when AddUser reports success, leaving the user to the
            // list; a refused user is still owned here and freed at the end of the round.
            if (users.GetUserList()->AddUser(user.get())) user.release();
        }
    }
};

void BM_CopyTheLoginData(benchmark::State& state) {
    Configuration config(static_cast<int>(state.range(0)));
    uint64_t serial = 0;
    // The users are built before the loop and so not timed. Each round passes a new serial,
    // starting at 1, and drops its result before the next.
    for (auto _ : state)
        benchmark::DoNotOptimize(ZOT_SavedLogins::Of(&config.users, ++serial));
}

void BM_FindAUserByName(benchmark::State& state) {
    Configuration config(static_cast<int>(state.range(0)));
    const std::shared_ptr<const ZOT_SavedLogins> logins = ZOT_SavedLogins::Of(&config.users, 1);
    // A name from the middle of the list: at 20,000 users it is "user-10000", within the names 0
    // to 19999.
    const std::string name = "user-" + std::to_string(state.range(0) / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(logins->FindUser(name));
}

} // namespace

BENCHMARK(BM_CopyTheLoginData)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAUserByName)->Arg(20000)->Arg(200000);
BENCHMARK_MAIN();
