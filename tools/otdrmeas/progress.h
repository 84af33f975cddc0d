// A progress bar on stderr, drawn only when stderr is a terminal.
#pragma once

#include <cstddef>
#include <mutex>

namespace otdrmeas {

class ProgressBar {
public:
    explicit ProgressBar(std::size_t total);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // One more item done; safe from any thread.
    void advance();

private:
    void draw();

    std::mutex mutex_;
    std::size_t total_;
    std::size_t done_ = 0;
    bool enabled_;
};

}  // namespace otdrmeas
