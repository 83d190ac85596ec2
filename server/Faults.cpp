// Fault table: exact paths first, then the longest matching "prefix*" entry.
#include "server/Faults.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "server/Text.h"

namespace services {

// Keeps two maps of faults under one mutex, api_ for those set by call and file_ for those read
// from the watched file, and picks the one that applies to a request path. Take is the request
// side: it rereads the file if it changed, asks api_ first and file_ second, and uses up one of
// the entry's times. Parse serves both sources and touches neither map. RefreshFile and TakeFrom
// do not lock, so their callers must already hold mutex_.
void FaultTable::Set(const std::string& path, const Fault& fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    api_[path] = fault;
}

void FaultTable::Clear(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    api_.erase(path);
}

void FaultTable::ClearAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    api_.clear();
}

// Fills out as it goes, so after a false return it may hold the entries before the bad one; both
// callers then drop it. A null becomes nullopt, which ApplyJson takes as a removal and RefreshFile
// skips.
bool FaultTable::Parse(const std::string& text, std::map<std::string, std::optional<Fault>>* out, std::string* error) {
    if (!JsonDepthWithin(text, 4)) {
        if (error) *error = "faults nest too deep";
        return false;
    }
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        if (error) *error = "faults must be a JSON object keyed by path";
        return false;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.key().empty() || it.key()[0] != '/') {
            if (error) *error = "fault path must start with '/': " + LogText(it.key(), 64);
            return false;
        }
        const auto& v = it.value();
        if (v.is_null()) {
            (*out)[it.key()] = std::nullopt;
            continue;
        }
        if (!v.is_object()) {
            if (error) *error = "fault for " + LogText(it.key(), 64) + " must be an object or null";
            return false;
        }
        Fault f;
        try {
            f.delayMs = v.value("delayMs", 0);
            f.status = v.value("status", 0);
            f.reset = v.value("reset", false);
            f.truncate = v.value("truncate", false);
            f.malformed = v.value("malformed", false);
            f.times = v.value("times", -1);
        } catch (const std::exception& e) {
            if (error) *error = "fault for " + LogText(it.key(), 64) + ": a value has the wrong type";
            return false;
        }
        // Status 0 means no status fault and is let through outside the range: 0 and 503 pass, 99
        // and 600 do not.
        if (f.delayMs < 0 || f.delayMs > 600000 || (f.status != 0 && (f.status < 100 || f.status > 599))) {
            if (error) *error = "fault for " + LogText(it.key(), 64) + " is out of range";
            return false;
        }
        (*out)[it.key()] = f;
    }
    return true;
}

bool FaultTable::ApplyJson(const std::string& text, std::string* error) {
    std::map<std::string, std::optional<Fault>> parsed;
    // Parsed in full before the lock is taken, so one bad entry leaves api_ unchanged and requests
    // do not wait for the parsing.
    if (!Parse(text, &parsed, error)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [path, fault] : parsed) {
        if (fault) api_[path] = *fault;
        else api_.erase(path);
    }
    return true;
}

void FaultTable::WatchFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    filePath_ = path;
    fileStamp_ = -1;
    RefreshFile();
}

void FaultTable::RefreshFile() {
    if (filePath_.empty()) return;
    struct stat st {};
    long long stamp = 0;
    if (::stat(filePath_.c_str(), &st) == 0)
        stamp = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec + st.st_size;
    if (stamp == fileStamp_) return;
    // Stored before parsing, so a broken file is parsed once per change and not again on each
    // Take.
    fileStamp_ = stamp;
    file_.clear();
    if (stamp == 0) return;  // no file: no file faults
    std::ifstream in(filePath_);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::map<std::string, std::optional<Fault>> parsed;
    std::string error;
    if (!Parse(buffer.str(), &parsed, &error)) return;  // a broken file injects nothing
    for (const auto& [p, fault] : parsed)
        if (fault) file_[p] = *fault;
}

std::optional<Fault> FaultTable::TakeFrom(std::map<std::string, Fault>& table, const std::string& path) {
    auto chosen = table.find(path);
    if (chosen == table.end()) {
        size_t best = 0;
        for (auto it = table.begin(); it != table.end(); ++it) {
            const std::string& key = it->first;
            if (key.empty() || key.back() != '*') continue;
            std::string prefix = key.substr(0, key.size() - 1);
            if (path.rfind(prefix, 0) == 0 && prefix.size() + 1 > best) {
                best = prefix.size() + 1;
                chosen = it;
            }
        }
    }
    if (chosen == table.end() || chosen->second.times == 0) return std::nullopt;
    Fault f = chosen->second;
    // With times 2 the first request leaves 1 and the second erases the entry; -1 is never counted
    // down. The fault is copied beforehand because erase destroys it.
    if (chosen->second.times > 0 && --chosen->second.times == 0) table.erase(chosen);
    return f;
}

std::optional<Fault> FaultTable::Take(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    RefreshFile();
    if (auto f = TakeFrom(api_, path)) return f;
    return TakeFrom(file_, path);
}

std::string FaultTable::ToJson() const {
    std::lock_guard<std::mutex> lock(mutex_);
    nlohmann::json doc = nlohmann::json::object();
    auto put = [&](const std::map<std::string, Fault>& table, const char* source) {
        for (const auto& [path, f] : table) {
            if (doc.contains(path)) continue;  // the API entry hides the file entry
            doc[path] = {{"delayMs", f.delayMs},     {"status", f.status}, {"reset", f.reset}, {"truncate", f.truncate},
                         {"malformed", f.malformed}, {"times", f.times},   {"source", source}};
        }
    };
    put(api_, "api");
    put(file_, "file");
    return doc.dump();
}

}  // namespace services
