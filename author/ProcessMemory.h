// How much memory this process holds and may hold: its resident size, read cheaply from the
// kernel, and the most the machine gives it (the physical memory, its cgroup's limit, its
// address-space limit), for the explorer's memory limit.
#pragma once

#include <cstdint>

// Bytes resident now; 0 when the kernel does not tell.
int64_t ResidentBytes();
// The least of the physical memory, the cgroup's memory limit and RLIMIT_AS, in bytes; 0 when
// none of them can be read.
int64_t MemoryGiven();
// The explorer's memory limit when none is given: half of MemoryGiven, in MB of 2^20 bytes
// (at least 64), so that the story's own pictures and the rest of the machine keep room.
int64_t DefaultExploreMemoryMB();
