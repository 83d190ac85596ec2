// The ad server of the SDK stand-in. The profile file is read on every request, so editing it
// changes the next answer; a missing or broken file falls back to a built-in profile that fills
// every format. Nothing from the request is echoed back or logged but the format name.
#include "server/AdServer.h"
#include "server/Handlers.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace services {

namespace {

using json = nlohmann::json;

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
    p["formats"]["banner"]["durationSeconds"] = 0;
    p["formats"]["rewarded"]["durationSeconds"] = 10.0;
    p["formats"]["rewarded"]["rewardType"] = "coins";
    p["formats"]["rewarded"]["rewardAmount"] = 10;
    return p;
}

std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

double Number(const json& o, const char* key, double fallback) {
    auto it = o.find(key);
    return it != o.end() && it->is_number() ? it->get<double>() : fallback;
}
std::string Text(const json& o, const char* key, const std::string& fallback) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : fallback;
}
bool Flag(const json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

// Deeper patches are refused before parsing: the parsed tree is freed and merged recursively.
constexpr int kMaxPatchDepth = 32;

bool TooDeep(const std::string& text) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') {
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

std::vector<Route> AdServer::Routes(const std::string& dataDir, Log log) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dataDir_ = dataDir;
        log_ = std::move(log);
    }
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
                 res.status = 400;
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
    if (TooDeep(text)) {
        if (error) *error = "the profile patch is nested too deeply";
        return false;
    }
    json patch = json::parse(text, nullptr, false);
    if (patch.is_discarded() || !patch.is_object()) {
        if (error) *error = "the profile patch is not a JSON object";
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    json current = json::parse(overrides_, nullptr, false);
    if (!current.is_object()) current = json::object();
    current.merge_patch(patch);
    overrides_ = current.dump();
    return true;
}

void AdServer::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    overrides_ = "{}";
}

std::string AdServer::ProfileJson() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return EffectiveProfile();
}

std::string AdServer::EffectiveProfile() const {
    json profile = BuiltInProfile();
    if (!dataDir_.empty()) {
        std::string text = ReadText(std::filesystem::path(dataDir_) / "ads" / "profile.json");
        if (!text.empty()) {
            json file = json::parse(text, nullptr, false);
            if (file.is_object()) profile.merge_patch(file);
            else if (log_) log_("ads: ads/profile.json is not a JSON object; using the built-in profile");
        }
    }
    json over = json::parse(overrides_, nullptr, false);
    if (over.is_object()) profile.merge_patch(over);
    return profile.dump();
}

void AdServer::Device(const httplib::Request&, httplib::Response& res) {
    json profile;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        profile = json::parse(EffectiveProfile());
    }
    json device = profile.value("device", json::object());
    json out = {{"consentRegion", Flag(device, "consentRegion")},
                {"initFailure", Flag(device, "initFailure")},
                {"offThreadAppState", Flag(device, "offThreadAppState")},
                {"offThreadEvents", Flag(device, "offThreadEvents")},
                {"adapters", json::object()}};
    if (device.contains("adapters") && device["adapters"].is_object())
        for (auto it = device["adapters"].begin(); it != device["adapters"].end(); ++it) {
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
    json f;
    bool filled = false;
    unsigned long id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        json profile = json::parse(EffectiveProfile());
        f = profile["formats"].value(format, json::object());
        double fill = std::clamp(Number(f, "fillRate", 1.0), 0.0, 1.0);
        filled = fill >= 1.0 || std::uniform_real_distribution<double>(0.0, 1.0)(random_) < fill;
        id = ++served_;
    }
    // Latency is capped so that a bad profile cannot hold a worker for long.
    const int latency = static_cast<int>(std::clamp(Number(f, "latencyMs", 0), 0.0, 30000.0));
    if (latency > 0) std::this_thread::sleep_for(std::chrono::milliseconds(latency));
    if (log_) log_("ads: " + format + (filled ? " filled" : " not filled"));
    if (!filled) {
        Answer(res, 200,
               {{"filled", false},
                {"code", static_cast<int>(Number(f, "errorCode", 3))},
                {"message", Text(f, "errorMessage", "No fill.")}});
        return;
    }
    json answer = {
        {"filled", true},
        {"responseId", "r-" + format + "-" + std::to_string(id)},
        {"adapter", Text(f, "adapter", "sinkhole.test")},
        {"creativeUrl", Text(f, "creative", "/ads/creatives/" + format + ".png")},
        {"clickUrl", Text(f, "clickUrl", "")},
        {"durationSeconds", std::max(0.0, Number(f, "durationSeconds", 5))},
        {"closeDelaySeconds", std::max(0.0, Number(f, "closeDelaySeconds", 2))},
        {"value",
         {{"micros", static_cast<long long>(Number(f, "valueMicros", 0))}, {"currency", Text(f, "currency", "USD")}}},
        {"reward", {{"type", Text(f, "rewardType", "")}, {"amount", Number(f, "rewardAmount", 0)}}}};
    if (Flag(f, "showFailure"))
        answer["showError"] = {{"code", static_cast<int>(Number(f, "showErrorCode", 0))},
                               {"message", Text(f, "showErrorMessage", "The ad could not be shown.")}};
    Answer(res, 200, answer);
}

}  // namespace services
