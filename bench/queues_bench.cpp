// Throughput of the shared queues and the list: one thread, and producers/consumers across threads.
#include "libkor/containers/ZOT_DataQueue.h"
#include "libkor/containers/ZOT_FastDataQueue.h"
#include "libkor/containers/ZOT_IdHashTable.h"
#include "libkor/containers/ZOT_List.h"
#include "libkor/threads/ZOT_Mutex.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// Times the mutex, the queues, the list and the id table through short operations on an object
// that outlives the timed loop. The single-thread cases pair each add with a removal, or only look
// up, so the container's size stays steady. The threaded cases share one template, which starts
// and joins its workers inside the timed part and is judged by wall time.
static void BM_MutexLockUnlock(benchmark::State& state) {
    ZOT_Mutex mutex;
    for (auto _ : state) {
        mutex.Lock(ZOT_INFINITE);
        mutex.Unlock();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MutexLockUnlock);

static void BM_FastDataQueuePushPop(benchmark::State& state) {
    ZOT_FastDataQueue<uint32_t> queue(64);
    uint32_t value = 0;
    for (auto _ : state) {
        queue.PushItem(1u);
        queue.PopItem(0, &value);
    }
    benchmark::DoNotOptimize(value);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FastDataQueuePushPop);

// Producers and consumers (state.range(0) each) pass 200,000 values through a 64-slot queue.
template <class Q> static void ProducersConsumers(benchmark::State& state, Q& queue) {
    const uint32_t threads = static_cast<uint32_t>(state.range(0));
    // The consumers' limit and the item count use perProducer * threads, not total, so a remainder
    // lost here cannot leave consumers waiting: 3 threads would pass 66,666 * 3 = 199,998 values.
    const uint32_t total = 200000, perProducer = total / threads;
    for (auto _ : state) {
        std::atomic<uint32_t> taken{0};
        std::vector<std::thread> workers;
        for (uint32_t p = 0; p < threads; ++p)
            workers.emplace_back([&] {
                // A refused push is retried with the same value after a yield, so each producer
                // delivers its full share.
                for (uint32_t i = 0; i < perProducer; ++i)
                    while (!queue.PushItem(i))
                        std::this_thread::yield();
            });
        for (uint32_t c = 0; c < threads; ++c)
            workers.emplace_back([&] {
                uint32_t value;
                // Only a successful pop is counted, and a failed one leads back to this check, so
                // a consumer can leave after another thread took the last value. Relaxed order is
                // enough because the counter guards no other data.
                while (taken.load(std::memory_order_relaxed) < perProducer * threads)
                    if (queue.PopItem(10, &value)) taken.fetch_add(1, std::memory_order_relaxed);
            });
        for (auto& w : workers)
            w.join();
    }
    state.SetItemsProcessed(state.iterations() * perProducer * threads);
}

static void BM_FastDataQueueThreads(benchmark::State& state) {
    ZOT_FastDataQueue<uint32_t> queue(64);
    ProducersConsumers(state, queue);
}
BENCHMARK(BM_FastDataQueueThreads)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_DataQueueThreads(benchmark::State& state) {
    ZOT_DataQueue<uint32_t> queue;
    ProducersConsumers(state, queue);
}
BENCHMARK(BM_DataQueueThreads)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_ListAddTailDeleteHead(benchmark::State& state) {
    ZOT_List<uint32_t> list;
    for (uint32_t i = 0; i < 1000; ++i)
        list.AddItemToTail(i);
    for (auto _ : state) {
        list.AddItemToTail(1u);
        list.DeleteHeadItem();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ListAddTailDeleteHead);

static void BM_IdHashTableLookup(benchmark::State& state) {
    ZOT_IdHashTable<uint32_t> table;
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    for (uint32_t i = 0; i < n; ++i)
        table.AddItem(i, i);
    uint32_t id = 0, value = 0;
    for (auto _ : state) {
        table.GetItem(id, &value);
        // 7919 is prime and divides neither table size, so every id is visited before one repeats,
        // in scattered order: for 1024 entries the ids start 0, 751, 478.
        id = (id + 7919) % n;
    }
    benchmark::DoNotOptimize(value);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IdHashTableLookup)->Arg(1024)->Arg(100000);

BENCHMARK_MAIN();
