// Threads kept for rounds of work, such as the explorer's batches of branches: a round runs
// one task on the calling thread and on as many threads of the pool as it asks for. A thread
// starts only when a round first needs it, and waits between rounds. How many threads are
// worth having is how many cores the process may run on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The processors this thread may run on: its CPU affinity (sched_getaffinity), which taskset
// and a cgroup's cpuset narrow, rather than all that the machine has; at least 1.
int CoresGiven();

class TWorkerPool
{
public:
    TWorkerPool() = default;
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool &) = delete;
    TWorkerPool &operator=(const TWorkerPool &) = delete;

    // Runs task(k) for every k below count at once, task(0) on the calling thread, and
    // returns when all of them have. The task must not throw.
    void Run(size_t count, const std::function<void(size_t)> &task);

    // Threads started so far, the calling thread not counted.
    size_t Threads() const { return FThreads.size(); }

private:
    void Serve(size_t index);

    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FDone;
    std::vector<std::thread> FThreads;
    const std::function<void(size_t)> *FTask = nullptr;
    uint64_t FRound = 0;
    size_t FCount = 0;
    // Pool threads of this round that have not finished it.
    size_t FBusy = 0;
    bool FQuit = false;
};
