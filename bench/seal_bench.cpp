// Sealing the secrets of 20,000 users' records (one password each) as a save of the users does: every
// record sealed anew, against a memo kept from the last sealing, first filled (all records new) and then
// with every record unchanged; and a memo filled at a load from the records as the file sealed them (each
// sealed form opened and compared with the record in clear).
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/admin/QEL_SealMemo.h"
#include "libqel/admin/QEL_Secrets.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kUsers = 20000;
constexpr char kKey[] = "bench-key-text-0123456789abcdef";

std::unique_ptr<ZOT_ConfigObj> Users() {
    auto tree = std::make_unique<ZOT_ConfigObj>("Users");
    for (int i = 0; i < kUsers; ++i) {
        ZOT_ConfigObj* user = tree->AddConfigObj("User");
        user->AddField("UserId", i);
        user->AddField("UserName", "user" + std::to_string(i));
        user->AddField("Permissions", 7);
        const std::string password = "secret" + std::to_string(i);
        const QEL_SecretText secrets[] = {{"Password", password.c_str()}};
        QEL_WriteSecrets(user, secrets, 1, QEL_SECRETS_TO_SEAL, kKey);
    }
    return tree;
}

void Seal(benchmark::State& state, bool memoKept, bool filled) {
    QEL_SealMemo memo;
    if (filled) {
        std::unique_ptr<ZOT_ConfigObj> first = Users();
        QEL_SealSecrets(first.get(), kKey, &memo);
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ZOT_ConfigObj> tree = Users();
        QEL_SealMemo fresh;
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            QEL_SealSecrets(tree.get(), kKey, memoKept ? (filled ? &memo : &fresh) : nullptr));
    }
}

void BM_SealEveryRecordAnew(benchmark::State& state) {
    Seal(state, false, false);
}
void BM_SealWithAnEmptyMemo(benchmark::State& state) {
    Seal(state, true, false);
}
void BM_SealWithTheRecordsUnchanged(benchmark::State& state) {
    Seal(state, true, true);
}

void BM_LearnTheSealedFormsOfALoad(benchmark::State& state) {
    std::unique_ptr<ZOT_ConfigObj> sealed = Users();
    QEL_SealSecrets(sealed.get(), kKey);
    const std::unique_ptr<ZOT_ConfigObj> clear = Users();
    for (auto _ : state) {
        QEL_SealMemo memo;
        benchmark::DoNotOptimize(QEL_LearnSealedSecrets(clear.get(), sealed.get(), kKey, &memo));
    }
}

} // namespace

BENCHMARK(BM_LearnTheSealedFormsOfALoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SealEveryRecordAnew)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SealWithAnEmptyMemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SealWithTheRecordsUnchanged)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
