// Build settings reader: flat JSON files plus SINKHOLE_* environment overrides.
// Nested objects are not flattened; a non-object top level is rejected whole.
#include "engine/platform/Settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/platform/Logger.h"

// Merges settings from JSON text and prefixed environment variables into one map of strings, with
// a parallel map recording how each value was written. Load applies the defaults, the override
// file and the environment in that order, so the last one to name a key wins. The getters parse
// the stored text on each call and give the caller's fallback when it does not fit. WarnWrongKind
// writes to the logger remembered by LoadText, at most once per key.
extern char** environ;

namespace engine {

namespace {
constexpr const char* kEnvPrefix = "SINKHOLE_";

std::string Lower(std::string s) {
    // The unsigned char parameter matters: passing a negative char to tolower is undefined.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}
}  // namespace

Settings::Environment Settings::ProcessEnvironment() {
    Environment env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (entry.rfind(kEnvPrefix, 0) != 0) continue;
        // Splitting at the first '=' keeps later ones in the value: SINKHOLE_A=b=c gives "b=c".
        size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return env;
}

bool Settings::LoadText(const std::string& jsonText, const std::string& source, Logger& log) {
    // The pointer is kept for warnings from later getter calls, so the logger must outlive them.
    log_ = &log;
    // The false argument turns off exceptions; malformed text comes back as a discarded value.
    nlohmann::json doc = nlohmann::json::parse(jsonText, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        log.Error("Settings: " + source + " is not a JSON object; ignored");
        return false;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const auto& v = it.value();
        if (v.is_null()) {
            // A null in a later file removes a key set by an earlier one. The environment cannot
            // bring it back, since it only overrides existing keys.
            Remove(it.key());
            continue;
        }
        // Strings are stored without their quotes, everything else as JSON text: "abc" becomes
        // abc, 15 becomes 15 and [1, 2] becomes [1,2].
        values_[it.key()] = v.is_string() ? v.get<std::string>() : v.dump();
        kinds_[it.key()] = v.is_string()    ? Kind::Text
                           : v.is_number()  ? Kind::Number
                           : v.is_boolean() ? Kind::Bool
                                            : Kind::Structure;
    }
    return true;
}

bool Settings::Load(const std::string& defaultsPath, const std::string& overridePath, const Environment& environment,
                    Logger& log) {
    bool ok = true;
    auto readFile = [&](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            log.Error("Settings: cannot read " + path);
            return false;
        }
        std::stringstream buffer;
        buffer << in.rdbuf();
        return LoadText(buffer.str(), path, log);
    };
    // The call stands before && so that a failed defaults file does not stop the override file
    // from being read.
    ok = readFile(defaultsPath) && ok;
    if (!overridePath.empty()) ok = readFile(overridePath) && ok;

    for (const auto& [name, value] : environment) {
        if (name.rfind(kEnvPrefix, 0) != 0) continue;
        // SINKHOLE_TIMEOUT leaves TIMEOUT, which matches a key spelled timeOut. If two keys differ
        // only in case, the first in map order is taken.
        std::string wanted = name.substr(std::string(kEnvPrefix).size());
        auto match =
            std::find_if(values_.begin(), values_.end(), [&](const auto& kv) { return Upper(kv.first) == wanted; });
        if (match == values_.end()) continue;
        match->second = value;
        // This kind lets GetString accept the value although the file may have held a number
        // there.
        kinds_[match->first] = Kind::Environment;
        log.Info("Settings: " + match->first + " taken from the environment");
    }
    return ok;
}

bool Settings::Has(const std::string& key) const { return values_.count(key) != 0; }

void Settings::WarnWrongKind(const std::string& key, const char* wanted, const std::string& fallback) const {
    // The set is shared by all getters, so a key already reported as bad text is not reported
    // again as a bad number.
    if (!log_ || !warned_.insert(key).second) return;
    log_->Warning("Settings: \"" + LogValue(key, 60) + "\" should be " + wanted + "; using the default " +
                  (IsSecretKey(key) ? std::string("value") : "\"" + LogValue(fallback, 200) + "\""));
}

std::string Settings::GetString(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    auto kind = kinds_.find(key);
    // A number, boolean or structure is refused even though its text is at hand; only quoted
    // strings and environment values pass.
    if (kind != kinds_.end() && kind->second != Kind::Text && kind->second != Kind::Environment) {
        WarnWrongKind(key, "text", fallback);
        return fallback;
    }
    return it->second;
}

namespace {
bool ParseDouble(const std::string& raw, double& value) {
    std::string text = Trim(raw);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "15s" fails at the s. The finite test rejects "inf" and
    // "nan", which from_chars accepts.
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() && std::isfinite(value);
}
}  // namespace

double Settings::GetDouble(const std::string& key, double fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    double value = 0;
    if (!ParseDouble(it->second, value)) {
        WarnWrongKind(key, "a number", std::to_string(fallback));
        return fallback;
    }
    return value;
}

// Both bounds are inclusive, and a value outside them is replaced by the fallback, not clamped.
double Settings::GetDouble(const std::string& key, double fallback, double min, double max) const {
    double value = GetDouble(key, fallback);
    if (value >= min && value <= max) return value;
    WarnWrongKind(key, ("a number from " + std::to_string(min) + " to " + std::to_string(max)).c_str(),
                  std::to_string(fallback));
    return fallback;
}

long long Settings::GetInt(const std::string& key, long long fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    std::string text = Trim(it->second);
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return value;
    // A whole number written as a float ("15.0") still counts; one past the range does not.
    double d = 0;
    // "1e3" gives 1000 and "15.5" fails the floor test. The limit lies just below 2^63, about
    // 9.22e18, so the cast cannot overflow.
    if (ParseDouble(text, d) && d == std::floor(d) && std::fabs(d) < 9.2e18) return static_cast<long long>(d);
    WarnWrongKind(key, "a whole number", std::to_string(fallback));
    return fallback;
}

bool Settings::GetBool(const std::string& key, bool fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    // The recorded kind is not consulted: JSON true, the number 1 and the text "On" all count as
    // true.
    std::string text = Lower(Trim(it->second));
    if (text == "true" || text == "1" || text == "yes" || text == "on") return true;
    if (text == "false" || text == "0" || text == "no" || text == "off") return false;
    return fallback;
}

std::vector<std::string> Settings::GetStringList(const std::string& key) const {
    std::vector<std::string> out;
    auto it = values_.find(key);
    if (it == values_.end()) return out;
    const std::string text = Trim(it->second);
    if (!text.empty() && text.front() == '[') {
        nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        if (!doc.is_discarded() && doc.is_array()) {
            // Elements that are not strings keep their JSON text, so ["a", 2] yields a and 2.
            for (const auto& e : doc) out.push_back(e.is_string() ? e.get<std::string>() : e.dump());
            return out;
        }
    }
    // Text that starts with '[' but does not parse as an array also ends up here. Blank parts are
    // dropped: "a, ,b" gives a and b.
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        if (!Trim(part).empty()) out.push_back(Trim(part));
    return out;
}

bool Settings::IsSecretKey(const std::string& key) {
    std::string k = Lower(key);
    for (const char* word : {"key", "secret", "token", "password"})
        if (k.find(word) != std::string::npos) return true;
    return false;
}

std::string Settings::Describe() const {
    std::string out;
    for (const auto& [key, value] : values_)
        out += key + "=" + (IsSecretKey(key) ? std::string("<hidden>") : value) + "\n";
    return out;
}

}  // namespace engine
