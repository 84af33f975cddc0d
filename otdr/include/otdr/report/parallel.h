// Running independent jobs on several threads.
#pragma once

#include <cstddef>
#include <functional>

namespace otdr {

// Calls job(i) for every i below count on up to `threads` threads (0: one
// per core), each index exactly once, and returns when all are done. A job
// must not throw.
void forEachParallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job);

}  // namespace otdr
