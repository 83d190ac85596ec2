// The ad server of the SDK stand-in. The profile file is checked on every request and read again
// when it changed, so editing it changes the next answer; a missing or broken file falls back
// to a built-in profile that fills every format. Every number of the profile is range-checked
// before it is converted. Nothing from the request is echoed back or logged but the format name.
#include "server/AdServer.h"
#include "server/Handlers.h"
#include "server/Text.h"

#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace services {

namespace {

using json = nlohmann::json;

// The one list of format names: the built-in profile, the repair loop in Merge and the check in
// Load all run over it. A format that only the profile file names is kept in the profile, but Load
// refuses it.
const char* const kFormats[] = {"banner", "appOpen", "interstitial", "rewarded"};

// Used when ads/profile.json is missing or unreadable.
json BuiltInProfile() {
    json format = {{"fillRate", 1.0},
                   {"latencyMs", 0},
                   {"errorCode", 3},
                   {"errorMessage", "No fill."},
                   {"durationSeconds", 5.0},
                   {"closeDelaySeconds", 2.0},
                   {"clickUrl", "http://127.0.0.1:8765/store/advertiser"},
                   {"valueMicros", 1500},
                   {"currency", "USD"},
                   {"adapter", "sinkhole.test"}};
    // The inner empty object is spelled json::object() because empty braces would make a null,
    // which the loop below would still turn into an object but a reader of the type would not
    // expect.
    json p = {{"device",
               {{"consentRegion", false},
                {"initFailure", false},
                {"offThreadAppState", false},
                {"offThreadEvents", false},
                {"adapters", {{"sinkhole.test", {{"state", "Ready"}, {"description", "Test adapter."}}}}}}},
              {"formats", json::object()}};
    for (const char* f : kFormats) {
        p["formats"][f] = format;
        p["formats"][f]["creative"] = std::string("/ads/creatives/") + f + ".png";
    }
    // These come after the loop because the loop assigns each format as a whole and would
    // overwrite them.
    p["formats"]["banner"]["durationSeconds"] = 0;
    p["formats"]["rewarded"]["durationSeconds"] = 10.0;
    p["formats"]["rewarded"]["rewardType"] = "coins";
    p["formats"]["rewarded"]["rewardAmount"] = 10;
    return p;
}

std::string ReadText(const std::filesystem::path& p) {
    // A missing file and an empty one both give an empty string, and Merge treats both as no file
    // at all, without a log line.
    std::ifstream in(p, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The range each number of a format may take; anything else falls back to the built-in value.
struct NumberRange {
    const char* key;
    // Both ends are allowed values.
    double lo, hi;
};
// Not every key has a built-in value: showErrorCode has none, and rewardAmount has one for
// rewarded only. Merge erases a bad number that has nothing to fall back to.
constexpr NumberRange kFormatRanges[] = {
    {"fillRate", 0, 1},           {"latencyMs", 0, 30000},       {"errorCode", 0, 1000},
    {"durationSeconds", 0, 3600}, {"closeDelaySeconds", 0, 600}, {"valueMicros", 0, 1e12},
    {"rewardAmount", 0, 1e9},     {"showErrorCode", 0, 1000},
};

double Number(const json& o, const char* key, double fallback) {
    auto it = o.find(key);
    // A number written as a string, such as "5", is not a number here and gives the fallback, as
    // does a boolean.
    if (it == o.end() || !it->is_number()) return fallback;
    const double v = it->get<double>();
    return std::isfinite(v) ? v : fallback;
}
// Only after a range check: a double outside the target type is undefined behaviour.
int WholeInt(const json& o, const char* key, int fallback, int lo, int hi) {
    const double v = Number(o, key, fallback);
    // The range is checked on the double, before rounding. With 0 to 1000 and fallback 3, 2.6
    // gives 3 by rounding and 1200 gives 3 by the fallback.
    return v >= lo && v <= hi ? static_cast<int>(std::lround(v)) : fallback;
}
// The bounds are doubles so that callers can write them as 1e12; they must lie within long long
// for the rounding to be defined.
long long WholeLong(const json& o, const char* key, long long fallback, double lo, double hi) {
    const double v = Number(o, key, static_cast<double>(fallback));
    return v >= lo && v <= hi ? std::llround(v) : fallback;
}
std::string Text(const json& o, const char* key, const std::string& fallback) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : fallback;
}
bool Flag(const json& o, const char* key) {
    auto it = o.find(key);
    // Just a JSON true counts: 1 and "true" read as false.
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

// Deeper patches are refused before parsing: the parsed tree is freed and merged recursively.
constexpr int kMaxPatchDepth = 32;

// Scans the raw text without recursion, so the depth of the input costs no stack. Brackets inside
// strings do not count: {"a":"[["} has depth 1.
bool TooDeep(const std::string& text) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and expose its brackets to the count.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') {
            // Depth 32 passes and the 33rd open bracket refuses the text at once.
            if (++depth > kMaxPatchDepth) return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

void Answer(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

}  // namespace

// The handlers capture this, so the AdServer must outlive the routes it returns. The lock covers
// just the two assignments.
std::vector<Route> AdServer::Routes(const std::string& dataDir, Log log) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dataDir_ = dataDir;
        log_ = std::move(log);
    }
    // Captured by value in the POST and DELETE handlers below, since this local is gone by the
    // time they run.
    auto profile = [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(ProfileJson(), "application/json");
    };
    return {
        {"GET", "/ads/device", [this](const httplib::Request& q, httplib::Response& r) { Device(q, r); }},
        {"GET", "/ads/load", [this](const httplib::Request& q, httplib::Response& r) { Load(q, r); }},
        {"GET", "/_ads", profile, true},
        {"POST", "/_ads",
         [this, profile](const httplib::Request& req, httplib::Response& res) {
             std::string error;
             if (!ApplyProfileJson(req.body, &error)) {
                 // A patch can be small and still make too large a profile. That case is known
                 // only by the word "longer" in the error text, so rewording the refusals in
                 // ApplyProfileJson can turn a 413 into a 400.
                 res.status = req.body.size() > kMaxPatchBytes || error.find("longer") != std::string::npos ? 413 : 400;
                 res.set_content(error + "\n", "text/plain");
                 return;
             }
             profile(req, res);
         },
         true},
        {"DELETE", "/_ads",
         [this, profile](const httplib::Request& req, httplib::Response& res) {
             Reset();
             profile(req, res);
         },
         true},
    };
}

bool AdServer::ApplyProfileJson(const std::string& text, std::string* error) {
    auto refuse = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    // Size first, then depth, then parsing: each check bounds the work of the next, and none of
    // them needs the lock.
    if (text.size() > kMaxPatchBytes) return refuse("the profile patch is longer than 64 KB");
    if (TooDeep(text)) return refuse("the profile patch is nested too deeply");
    json patch = json::parse(text, nullptr, false);
    if (patch.is_discarded() || !patch.is_object()) return refuse("the profile patch is not a JSON object");
    // Held from reading overrides_ to replacing it, so that two patches arriving together are both
    // applied.
    std::lock_guard<std::mutex> lock(mutex_);
    // The patch goes into a copy, so a refusal below leaves overrides_ as it was.
    json next = overrides_;
    // A null removes the member from the overrides, not from the file's profile. After a patch
    // sets banner's fillRate to 0, a second one with null there lets the file's rate count again.
    next.merge_patch(patch);
    // The profile it would make, file included, must stay within the bound too.
    if (next.dump().size() > kMaxProfileBytes || Merge(next, false).dump().size() > kMaxProfileBytes)
        return refuse("the profile would be longer than 256 KB");
    overrides_ = std::move(next);
    // The profile is not rebuilt here; the next call of Effective does it.
    stale_ = true;
    return true;
}

void AdServer::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    overrides_ = json::object();
    stale_ = true;
}

std::string AdServer::ProfileJson() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Dumped under the lock, because Effective returns a reference to the shared profile, which
    // another request may replace.
    return Effective().dump();
}

// Layers the built-in profile, the file and the overrides, later ones winning, then repairs the
// formats. It takes no lock itself and stores nothing, which lets ApplyProfileJson try out a patch
// with logFixes false and leave no log lines.
json AdServer::Merge(const json& overrides, bool logFixes) const {
    // Kept unchanged beside the merged copy as the source of every repair below.
    const json builtIn = BuiltInProfile();
    json profile = builtIn;
    if (!dataDir_.empty()) {
        const auto path = std::filesystem::path(dataDir_) / "ads" / "profile.json";
        std::string text = ReadText(path);
        if (text.size() > kMaxProfileBytes || !JsonDepthWithin(text, kMaxPatchDepth)) {
            if (logFixes && log_) log_("ads: ads/profile.json is too long or too deep; using the built-in profile");
        } else if (!text.empty()) {
            // With exceptions off, broken JSON gives a discarded value, which is not an object and
            // so takes the logging branch.
            json file = json::parse(text, nullptr, false);
            if (file.is_object()) profile.merge_patch(file);
            else if (logFixes && log_) log_("ads: ads/profile.json is not a JSON object; using the built-in profile");
        }
    }
    profile.merge_patch(overrides);
    // A file or patch may replace "formats" with, say, a string, and indexing that by name would
    // throw.
    if (!profile["formats"].is_object()) profile["formats"] = builtIn["formats"];
    for (const char* f : kFormats) {
        // Indexing creates a null for a format that was removed, and the next line then restores
        // it whole. Load relies on every known format being there.
        json& format = profile["formats"][f];
        if (!format.is_object()) format = builtIn["formats"][f];
        const json& fallback = builtIn["formats"][f];
        for (const auto& r : kFormatRanges) {
            auto it = format.find(r.key);
            if (it == format.end()) continue;
            // NAN fails both comparisons, so a value that is not a number takes the same path as
            // one out of range.
            const double v = it->is_number() ? it->get<double>() : NAN;
            if (v >= r.lo && v <= r.hi) continue;
            if (logFixes && log_)
                log_(std::string("ads: ") + f + "." + r.key + " is not a number from " + std::to_string(r.lo) + " to " +
                     std::to_string(r.hi) + "; using the built-in value");
            // For banner, a fillRate of 2 becomes 1.0, while a showErrorCode of 5000 is erased.
            // The lookup needs contains() first, since indexing a const object by a missing key is
            // undefined.
            if (fallback.contains(r.key)) *it = fallback[r.key];
            else format.erase(r.key);
        }
    }
    return profile;
}

const json& AdServer::Effective() const {
    struct stat st {};
    // -1 stands for no file, so deleting or creating the file changes the stamp just as an edit
    // does.
    long long stamp = -1;
    if (!dataDir_.empty() && ::stat((std::filesystem::path(dataDir_) / "ads" / "profile.json").c_str(), &st) == 0)
        stamp = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec + st.st_size;
    // stale_ starts true because the first stamp may equal the initial fileStamp_ of -1, and the
    // profile must be built once even then.
    if (stale_ || stamp != fileStamp_) {
        // Repairs are logged here, so once per rebuild and not per request. The stamp was taken
        // before the file is read, so an edit made in between can still be noticed by a later
        // call.
        effective_ = Merge(overrides_, true);
        fileStamp_ = stamp;
        stale_ = false;
    }
    return effective_;
}

void AdServer::Device(const httplib::Request&, httplib::Response& res) {
    json device;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Takes a copy, so the rest of the answer is built without the lock.
        device = Effective().value("device", json::object());
    }
    if (!device.is_object()) device = json::object();
    // The answer is built from named members, so other members of the profile's device object are
    // not sent, and a switch of the wrong type is sent as false.
    json out = {{"consentRegion", Flag(device, "consentRegion")},
                {"initFailure", Flag(device, "initFailure")},
                {"offThreadAppState", Flag(device, "offThreadAppState")},
                {"offThreadEvents", Flag(device, "offThreadEvents")},
                {"adapters", json::object()}};
    if (device.contains("adapters") && device["adapters"].is_object())
        for (auto it = device["adapters"].begin(); it != device["adapters"].end(); ++it) {
            // An adapter that is not an object is left out, not sent with default texts.
            if (!it.value().is_object()) continue;
            out["adapters"][it.key()] = {{"state", Text(it.value(), "state", "NotReady")},
                                         {"description", Text(it.value(), "description", "")}};
        }
    Answer(res, 200, out);
}

void AdServer::Load(const httplib::Request& req, httplib::Response& res) {
    const std::string format = req.get_param_value("format");
    if (std::find(std::begin(kFormats), std::end(kFormats), format) == std::end(kFormats)) {
        Answer(res, 400, {{"error", "unknown advert format"}});
        return;
    }
    if (req.get_param_value("unit").empty() || req.get_param_value("unit").size() > 200) {
        Answer(res, 400, {{"error", "missing or overlong ad unit id"}});
        return;
    }
    // Filled under the lock as a copy, so the wait and the answer below hold up no other request.
    json f;
    bool filled = false;
    unsigned long id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        f = Effective().at("formats").at(format);
        double fill = std::clamp(Number(f, "fillRate", 1.0), 0.0, 1.0);
        // A rate of 1 fills without a draw. Otherwise the draw lies from 0 up to but not including
        // 1, so 0 never fills and 0.25 fills about one request in four. The generator is shared
        // and needs the lock.
        filled = fill >= 1.0 || std::uniform_real_distribution<double>(0.0, 1.0)(random_) < fill;
        // Unfilled requests count too, so the numbers in the response ids may have gaps.
        id = ++served_;
    }
    // Latency is capped so that a bad profile cannot hold a worker for long.
    const int latency = static_cast<int>(std::clamp(Number(f, "latencyMs", 0), 0.0, 30000.0));
    if (latency > 0) std::this_thread::sleep_for(std::chrono::milliseconds(latency));
    if (log_) log_("ads: " + format + (filled ? " filled" : " not filled"));
    if (!filled) {
        // No fill is a normal answer with status 200; 400 is kept for bad parameters.
        Answer(res, 200,
               {{"filled", false},
                {"code", WholeInt(f, "errorCode", 3, 0, 1000)},
                {"message", Text(f, "errorMessage", "No fill.")}});
        return;
    }
    json answer = {
        {"filled", true},
        {"responseId", "r-" + format + "-" + std::to_string(id)},
        {"adapter", Text(f, "adapter", "sinkhole.test")},
        {"creativeUrl", Text(f, "creative", "/ads/creatives/" + format + ".png")},
        {"clickUrl", Text(f, "clickUrl", "")},
        {"durationSeconds", std::clamp(Number(f, "durationSeconds", 5), 0.0, 3600.0)},
        {"closeDelaySeconds", std::clamp(Number(f, "closeDelaySeconds", 2), 0.0, 600.0)},
        {"value", {{"micros", WholeLong(f, "valueMicros", 0, 0, 1e12)}, {"currency", Text(f, "currency", "USD")}}},
        {"reward",
         {{"type", Text(f, "rewardType", "")}, {"amount", std::clamp(Number(f, "rewardAmount", 0), 0.0, 1e9)}}}};
    // The advert still counts as filled; showError is added beside the normal members and is
    // absent otherwise.
    if (Flag(f, "showFailure"))
        answer["showError"] = {{"code", WholeInt(f, "showErrorCode", 0, 0, 1000)},
                               {"message", Text(f, "showErrorMessage", "The ad could not be shown.")}};
    Answer(res, 200, answer);
}

}  // namespace services
