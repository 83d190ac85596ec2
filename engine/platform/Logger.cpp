// The logger: one formatted line per call to the log file (flushed at once) and to stderr from
// the echo level up, and the captured lines for tests. Log may be called from any thread;
// captured lines are kept until the Logger goes, so capture is for tests and short runs.
#include "engine/platform/Logger.h"

#include <cstdio>
#include <iostream>

namespace engine {

std::string LogValue(const std::string& value, size_t maxBytes) {
    if (value.size() <= maxBytes) return value;
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return value.substr(0, cut) + "... (" + std::to_string(value.size()) + " bytes)";
}

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

Logger::Logger() = default;
Logger::~Logger() = default;

bool Logger::OpenFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    file_.close();
    file_.open(path, std::ios::out | std::ios::trunc);
    return file_.good();
}

static std::string EscapeNewlines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c != '\r') out += c;
    }
    return out;
}

void Logger::Log(LogLevel level, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (capture_) lines_.push_back({frame_, time_, level, text});
    if (file_.is_open() || (echo_ && level >= minEcho_)) {
        char head[64];
        std::snprintf(head, sizeof head, "%lld\t%.3f\t%s\t", static_cast<long long>(frame_), time_,
                      LogLevelName(level));
        std::string line = head + EscapeNewlines(text);
        if (file_.is_open()) file_ << line << '\n' << std::flush;
        if (echo_ && level >= minEcho_) std::cerr << line << '\n';
    }
}

void Logger::SetEchoToStderr(bool on) {
    std::lock_guard lock(mutex_);
    echo_ = on;
}

void Logger::SetMinimumEchoLevel(LogLevel level) {
    std::lock_guard lock(mutex_);
    minEcho_ = level;
}

void Logger::SetCapture(bool on) {
    std::lock_guard lock(mutex_);
    capture_ = on;
}

std::vector<LogLine> Logger::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void Logger::ClearLines() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

void Logger::SetClock(int64_t frame, double time) {
    std::lock_guard lock(mutex_);
    frame_ = frame;
    time_ = time;
}

bool Logger::Contains(const std::string& text) const { return Count(text) > 0; }

size_t Logger::Count(const std::string& text) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& l : lines_)
        if (l.text.find(text) != std::string::npos) ++n;
    return n;
}

}  // namespace engine
