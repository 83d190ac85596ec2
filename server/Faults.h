// Fault switches of the services stand-in, per request path: a delay, an error status, a reset
// connection, a truncated body, a malformed body. A path ending in "*" matches every path with
// that prefix. Faults set through the API or the admin path win over those of the faults file.
#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace services {

struct Fault {
    int delayMs = 0;         // wait this long before answering (applies before the others)
    int status = 0;          // answer this HTTP status with a short text instead of the content
    bool reset = false;      // abort the connection with a TCP reset, no answer at all
    bool truncate = false;   // announce the full length, send the first half, then close
    bool malformed = false;  // 200 with a body that is neither JSON nor an image
    int times = -1;          // number of requests it applies to; -1 for every one
};

class FaultTable {
public:
    void Set(const std::string& path, const Fault& fault);
    void Clear(const std::string& path);
    void ClearAll();
    // Parses {"/path": {"delayMs":..,"status":..,"reset":..,"truncate":..,"malformed":..,
    // "times":..} or null to remove, ...} and applies it over the API faults; false with *error.
    bool ApplyJson(const std::string& text, std::string* error);
    // The file's faults replace the earlier file faults whenever its modification time changes.
    void WatchFile(const std::string& path);
    // The fault for this path, spending one of its times; nullopt when none applies.
    std::optional<Fault> Take(const std::string& path);
    std::string ToJson() const;

private:
    static bool Parse(const std::string& text, std::map<std::string, std::optional<Fault>>* out, std::string* error);
    std::optional<Fault> TakeFrom(std::map<std::string, Fault>& table, const std::string& path);
    void RefreshFile();

    mutable std::mutex mutex_;
    std::map<std::string, Fault> api_;
    std::map<std::string, Fault> file_;
    std::string filePath_;
    long long fileStamp_ = -1;
};

}  // namespace services
