// A progress bar on stderr, drawn only when stderr is a terminal.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace otdrmeas {

class ProgressBar {
public:
    // `total` items, each a `unit` ("files", "pages").
    explicit ProgressBar(std::size_t total, std::string unit = "files");
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // One more item done; safe from any thread.
    void advance();

private:
    void draw();

    std::mutex mutex_;
    std::size_t total_;
    std::string unit_;
    std::size_t done_ = 0;
    bool enabled_;
};

}  // namespace otdrmeas
