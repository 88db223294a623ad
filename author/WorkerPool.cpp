// The pool's rounds: a round number that the threads wait on, and a count of those still
// working that the caller waits on.
#include "WorkerPool.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <sched.h>

int CoresGiven()
{
    // A machine with more processors than a cpu_set_t holds needs a larger set: the kernel
    // refuses a smaller one with EINVAL.
    for (int count = CPU_SETSIZE; count <= (1 << 20); count *= 2) {
        const std::unique_ptr<cpu_set_t, void (*)(cpu_set_t *)> set(
            CPU_ALLOC(count), [](cpu_set_t *allocated) { CPU_FREE(allocated); });
        if (!set) {
            break;
        }
        const size_t size = CPU_ALLOC_SIZE(count);
        CPU_ZERO_S(size, set.get());
        if (sched_getaffinity(0, size, set.get()) == 0) {
            return std::max(CPU_COUNT_S(size, set.get()), 1);
        }
        if (errno != EINVAL) {
            break;
        }
    }
    return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

TWorkerPool::~TWorkerPool()
{
    {
        std::lock_guard lock(FMutex);
        FQuit = true;
    }
    FWake.notify_all();
    for (std::thread &thread : FThreads) {
        thread.join();
    }
}

void TWorkerPool::Run(size_t count, const std::function<void(size_t)> &task)
{
    if (count == 0) {
        return;
    }
    if (count > 1) {
        std::lock_guard lock(FMutex);
        FTask = &task;
        FCount = count;
        FBusy = count - 1;
        ++FRound;
        // Thread k serves task(k + 1).
        while (FThreads.size() < count - 1) {
            FThreads.emplace_back(&TWorkerPool::Serve, this, FThreads.size() + 1);
        }
    }
    FWake.notify_all();
    task(0);
    if (count > 1) {
        std::unique_lock lock(FMutex);
        FDone.wait(lock, [this] { return FBusy == 0; });
        FTask = nullptr;
        FCount = 0;
    }
}

void TWorkerPool::Serve(size_t index)
{
    uint64_t served = 0;
    std::unique_lock lock(FMutex);
    for (;;) {
        FWake.wait(lock, [&] { return FQuit || (FRound != served && index < FCount); });
        if (FQuit) {
            return;
        }
        served = FRound;
        const std::function<void(size_t)> &task = *FTask;
        lock.unlock();
        task(index);
        lock.lock();
        if (--FBusy == 0) {
            FDone.notify_one();
        }
    }
}
