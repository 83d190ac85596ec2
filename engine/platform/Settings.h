// Build settings: one flat JSON object of defaults (game/settings.json), an optional override file
// of the same shape (--settings FILE), then environment variables SINKHOLE_<KEY IN UPPER CASE>.
// Values are kept as text; arrays and objects as their compact JSON. Secret values (the cipher key
// and any key naming a key, secret, token or password) are never written to a log. A value of the
// wrong kind (a number where text is wanted, "soon" as a time-out) is logged once per key, naming
// the key and the default used instead.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine {

class Logger;

class Settings {
public:
    using Environment = std::map<std::string, std::string>;

    // The SINKHOLE_* variables of this process.
    static Environment ProcessEnvironment();

    // Reads the defaults, then the override file (empty path: none), then the environment.
    // An environment variable overrides a key only when that key exists in one of the files (the
    // upper-cased name cannot tell the key's letter case). Problems are logged; false when the
    // defaults file is missing or malformed or the override file is given but unusable.
    bool Load(const std::string& defaultsPath, const std::string& overridePath, const Environment& environment,
              Logger& log);
    // Merges one flat JSON object given as text (same rules as a file); false when malformed.
    bool LoadText(const std::string& jsonText, const std::string& source, Logger& log);

    bool Has(const std::string& key) const;
    std::string GetString(const std::string& key, const std::string& fallback = {}) const;
    // Numbers and booleans parse the text; the fallback is used when absent or unparsable.
    double GetDouble(const std::string& key, double fallback = 0) const;
    long long GetInt(const std::string& key, long long fallback = 0) const;
    // The same, with values outside [min, max] also replaced by the fallback.
    double GetDouble(const std::string& key, double fallback, double min, double max) const;
    // true / false, 1 / 0, yes / no, on / off (any letter case).
    bool GetBool(const std::string& key, bool fallback = false) const;
    // An array of strings, or a comma-separated text; empty when absent.
    std::vector<std::string> GetStringList(const std::string& key) const;

    void Set(const std::string& key, const std::string& value) {
        values_[key] = value;
        kinds_[key] = Kind::Text;
    }
    void Remove(const std::string& key) {
        values_.erase(key);
        kinds_.erase(key);
    }
    const std::map<std::string, std::string>& Values() const { return values_; }

    // "key=value" lines for diagnostics, secret values shown as "<hidden>".
    std::string Describe() const;
    static bool IsSecretKey(const std::string& key);

private:
    // What a value was written as; environment values are text of any kind.
    enum class Kind { Text, Number, Bool, Structure, Environment };
    void WarnWrongKind(const std::string& key, const char* wanted, const std::string& fallback) const;

    std::map<std::string, std::string> values_;
    std::map<std::string, Kind> kinds_;
    Logger* log_ = nullptr;  // the loader's, for warnings about values of the wrong kind
    mutable std::set<std::string> warned_;
};

}  // namespace engine
