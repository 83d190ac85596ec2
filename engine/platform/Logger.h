// Logging for the whole engine and the system above it: levels, stderr, a per-run log file,
// and capture of the lines for tests. The log file has one line per call:
// frame \t game time \t level \t text (a line break inside the text written as "\n").
// It knows nothing of frames itself; the World tells it the current frame and game time.
#pragma once
#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

// A value from outside (a file, a script, an answer) fit for a log line: cut to maxBytes (on a
// UTF-8 character boundary) with the full length noted, so one huge value cannot flood the log.
std::string LogValue(const std::string& value, size_t maxBytes = 120);
const char* LogLevelName(LogLevel level);

struct LogLine {
    int64_t frame = 0;
    double time = 0;
    LogLevel level = LogLevel::Info;
    std::string text;
};

class Logger {
public:
    Logger();
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void Log(LogLevel level, const std::string& text);
    void Info(const std::string& text) { Log(LogLevel::Info, text); }
    void Warning(const std::string& text) { Log(LogLevel::Warning, text); }
    void Error(const std::string& text) { Log(LogLevel::Error, text); }

    // Opens (truncates) the per-run log file; false when it cannot be written.
    bool OpenFile(const std::string& path);
    void SetEchoToStderr(bool on);
    void SetMinimumEchoLevel(LogLevel level);
    // Lines are kept in memory when capture is on (tests read them back). A copy: other threads
    // (the SDK's executor, HTTP workers) may log meanwhile.
    void SetCapture(bool on);
    std::vector<LogLine> Lines() const;
    void ClearLines();
    // True when some captured line contains the text.
    bool Contains(const std::string& text) const;
    size_t Count(const std::string& text) const;

    void SetClock(int64_t frame, double time);

private:
    // Every member below is read or written under it: Log runs on any thread.
    mutable std::mutex mutex_;
    std::ofstream file_;
    bool echo_ = true;
    bool capture_ = false;
    LogLevel minEcho_ = LogLevel::Info;
    int64_t frame_ = 0;
    double time_ = 0;
    std::vector<LogLine> lines_;
};

}  // namespace engine
