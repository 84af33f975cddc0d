// A small pool of threads that take indices from a shared counter.
#include "otdr/report/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace otdr {

void forEachParallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job) {
    if (threads == 0) threads = std::max(1U, std::thread::hardware_concurrency());
    const auto workers = static_cast<unsigned>(std::min<std::size_t>(threads, count));
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) job(i);
    };
    std::vector<std::jthread> pool;
    for (unsigned w = 1; w < workers; ++w) pool.emplace_back(work);
    work();
}

}  // namespace otdr
