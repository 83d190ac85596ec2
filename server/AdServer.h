// The advertising SDK's ad server on the services stand-in: GET /ads/device (the device-side
// switches) and GET /ads/load?format=..&unit=.. (fill or no fill, per format), answering from
// the profile file ads/profile.json in the data folder, with overrides set through the API or
// the admin path /_ads (GET the effective profile, POST a merge patch, DELETE).
// Creatives are plain static files under /ads/creatives/. Not a real auction: fill is a draw.
#pragma once
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace services {

struct Route;

class AdServer {
public:
    using Log = std::function<void(const std::string&)>;

    // The ad server's routes for the stand-in's route table (before any catch-all route); the
    // table adds the fault switches to the public ones and the loopback check to /_ads.
    std::vector<Route> Routes(const std::string& dataDir, Log log);

    // A patch and the profile it makes are bounded: patches only replace members, so the
    // profile cannot grow without limit however many arrive.
    static constexpr size_t kMaxPatchBytes = 64 * 1024;
    static constexpr size_t kMaxProfileBytes = 256 * 1024;

    // Merges a JSON object into the overrides (RFC 7386 merge patch: null removes a member);
    // false with *error when the text is not a JSON object, is longer than kMaxPatchBytes or
    // would make a profile longer than kMaxProfileBytes. A refused patch changes nothing.
    bool ApplyProfileJson(const std::string& text, std::string* error);
    // Drops every override: the profile file alone counts again.
    void Reset();
    // The profile file with the overrides applied, as JSON text.
    std::string ProfileJson() const;

private:
    // The built-in profile, the file and the overrides merged, numbers out of range replaced by
    // the built-in ones; rebuilt only when the overrides or the file changed. Caller holds mutex_.
    const nlohmann::json& Effective() const;
    nlohmann::json Merge(const nlohmann::json& overrides, bool logFixes) const;
    void Device(const httplib::Request& req, httplib::Response& res);
    void Load(const httplib::Request& req, httplib::Response& res);

    mutable std::mutex mutex_;
    std::string dataDir_;
    nlohmann::json overrides_ = nlohmann::json::object();
    mutable nlohmann::json effective_;
    mutable bool stale_ = true;
    mutable long long fileStamp_ = -1;
    std::mt19937 random_{20261224};
    unsigned long served_ = 0;
    Log log_;
};

}  // namespace services
