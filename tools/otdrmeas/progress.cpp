// The progress bar of the commands that read many files.
#include "progress.h"

#include <cstdio>
#include <fmt/format.h>
#include <string>
#include <unistd.h>

namespace otdrmeas {

constexpr std::size_t kBarWidth = 40;

ProgressBar::ProgressBar(std::size_t total, std::string unit)
    : total_(total), unit_(std::move(unit)), enabled_(isatty(STDERR_FILENO) == 1 && total > 1) {
    if (enabled_) draw();
}

ProgressBar::~ProgressBar() {
    if (enabled_) std::fputs("\r\033[K", stderr);  // leave the line clean for the report
}

void ProgressBar::advance() {
    const std::lock_guard lock(mutex_);
    ++done_;
    if (enabled_) draw();
}

void ProgressBar::draw() {
    const std::size_t filled = total_ ? done_ * kBarWidth / total_ : kBarWidth;
    const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, ' ');
    std::fputs(fmt::format("\r[{}] {}/{} {}", bar, done_, total_, unit_).c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace otdrmeas
