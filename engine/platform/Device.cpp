// Device facts from POSIX (uname, gethostname, /etc/machine-id, locale variables) and OpenSSL
// for the identifier hash. URL opening spawns xdg-open directly with posix_spawnp; a detached
// waiter reaps it so no zombie is left.
#include "engine/platform/Device.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "engine/platform/Logger.h"

// Answers questions about the machine and carries out desktop effects for one app. The fact
// queries read files, system calls or environment variables afresh on each call and hand the raw
// text to static helpers, which need no Device. Setters, buzz requests and URL opens share state
// under mutex_, and caller-supplied hooks are copied out under that lock and run after it is
// released. Failed opens live apart, in a shared block with its own mutex, because a detached
// thread may add to it after the Device is gone.
extern char** environ;

namespace engine {

namespace {

// The casts to unsigned char matter: isspace is undefined for negative values, which bytes above
// 0x7f become where char is signed.
std::string Trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

// A file that cannot be opened gives the same empty string as a blank first line, so callers need
// only one test before trying another path.
std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    return Trim(line);
}

// Tries /etc first and turns to /usr/lib only when no PRETTY_NAME line was found there. The first
// such line ends the search, even if its value is empty.
std::string OsReleasePrettyName() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
            // 12 is the length of "PRETTY_NAME=", so what remains is the value, possibly still in
            // quotes.
            std::string v = Trim(line.substr(12));
            // Quotes come off only as a matching pair. The size check keeps a value that is a
            // single quote character from counting as both ends.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            return v;
        }
    }
    return {};
}

// Maps a lowercase two-letter code to a name. Several codes may share a name ("he" and "iw" both
// give "Hebrew"). "zh" has no row because its name depends on the region, which
// LanguageNameFromLocale settles before it searches the table.
struct LanguageCode {
    const char* code;
    const char* name;
};

// ISO 639-1 codes to the English names the system reports.
constexpr LanguageCode kLanguages[] = {
    {"af", "Afrikaans"},     {"ar", "Arabic"},        {"eu", "Basque"},        {"be", "Belarusian"},
    {"bg", "Bulgarian"},     {"ca", "Catalan"},       {"cs", "Czech"},         {"da", "Danish"},
    {"nl", "Dutch"},         {"en", "English"},       {"et", "Estonian"},      {"fo", "Faroese"},
    {"fi", "Finnish"},       {"fr", "French"},        {"de", "German"},        {"el", "Greek"},
    {"he", "Hebrew"},        {"iw", "Hebrew"},        {"hi", "Hindi"},         {"hu", "Hungarian"},
    {"is", "Icelandic"},     {"id", "Indonesian"},    {"in", "Indonesian"},    {"it", "Italian"},
    {"ja", "Japanese"},      {"ko", "Korean"},        {"lv", "Latvian"},       {"lt", "Lithuanian"},
    {"nb", "Norwegian"},     {"nn", "Norwegian"},     {"no", "Norwegian"},     {"pl", "Polish"},
    {"pt", "Portuguese"},    {"ro", "Romanian"},      {"ru", "Russian"},       {"sh", "SerboCroatian"},
    {"sr", "SerboCroatian"}, {"hr", "SerboCroatian"}, {"bs", "SerboCroatian"}, {"sk", "Slovak"},
    {"sl", "Slovenian"},     {"es", "Spanish"},       {"sv", "Swedish"},       {"th", "Thai"},
    {"tr", "Turkish"},       {"uk", "Ukrainian"},     {"vi", "Vietnamese"},
};

}  // namespace

Device::Device(AppIdentity app, Logger& log) : Device(std::move(app), log, Options{}) {}

// start_ is the zero point for BuzzRecord::lastSeconds. It uses the steady clock, so changes to
// the wall clock do not shift the recorded times.
Device::Device(AppIdentity app, Logger& log, Options options)
    : app_(std::move(app)),
      log_(log),
      options_(std::move(options)),
      start_(std::chrono::steady_clock::now()),
      launcher_([](const std::vector<std::string>& argv) { return SpawnDetached(argv); }) {}

Device::~Device() = default;

// The result depends only on the two inputs, so changing the app identifier, the separator or
// their order gives every installation a new identifier. An empty machine id or a failed digest
// gives "".
std::string Device::IdentifierFrom(std::string_view machineId, std::string_view appId) {
    if (machineId.empty()) return {};
    // The separator keeps ("ab","c") and ("a","bc") apart.
    std::string input = std::string(appId) + '\n' + std::string(machineId);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr)) return {};
    static const char* kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so the byte 0xAF becomes "af". The 32 bytes of SHA-256 thus give 64
        // characters.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xF];
    }
    return hex;
}

// The first path with a non-blank first line decides, and later paths are not read. The order of
// machineIdPaths is therefore part of what keeps the identifier stable.
std::string Device::UniqueIdentifier() const {
    for (const std::string& path : options_.machineIdPaths) {
        std::string id = FirstLine(path);
        if (!id.empty()) return IdentifierFrom(id, app_.identifier);
    }
    log_.Warning("Device: no machine id found; device identifier unavailable");
    return {};
}

std::string Device::Name() const {
    char host[256] = {};
    // One byte less than the buffer is offered, so the last zero byte survives and the name stays
    // terminated even if it was cut short.
    if (gethostname(host, sizeof host - 1) != 0) return {};
    return host;
}

std::string Device::OperatingSystem() const {
    struct utsname u;
    // Without uname only the distribution name is left to report. It may itself be empty.
    if (uname(&u) != 0) return OsReleasePrettyName();
    std::string out = std::string(u.sysname) + " " + u.release;
    std::string pretty = OsReleasePrettyName();
    if (!pretty.empty()) out += " " + pretty;
    out += std::string(" ") + u.machine;
    return out;
}

// Splits a locale into language and region, both brought to one letter case. "pt_BR.UTF-8" gives
// code "pt" and region "BR", and the table turns "pt" into "Portuguese".
std::string Device::LanguageNameFromLocale(std::string_view locale) {
    if (locale.empty()) return "Unknown";
    // The C locale speaks English.
    if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return "English";
    size_t end = locale.find_first_of("_.@-");
    std::string code(locale.substr(0, end));
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string region;
    // Only '_' and '-' introduce a region. In "sr@latin" the split falls on '@', so the region
    // stays empty.
    if (end != std::string_view::npos && (locale[end] == '_' || locale[end] == '-')) {
        std::string_view rest = locale.substr(end + 1);
        region = std::string(rest.substr(0, rest.find_first_of(".@")));
        for (char& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Chinese is named by script: "zh_TW.UTF-8" gives "ChineseTraditional" and "zh-CN" gives
    // "ChineseSimplified". Plain "zh" falls through to "Chinese".
    if (code == "zh") {
        if (region == "TW" || region == "HK" || region == "MO" || region == "HANT") return "ChineseTraditional";
        if (region == "CN" || region == "SG" || region == "HANS") return "ChineseSimplified";
        return "Chinese";
    }
    for (const auto& l : kLanguages)
        if (code == l.code) return l.name;
    return "Unknown";
}

std::string Device::LanguageName() const {
    // POSIX precedence for the messages category.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // An empty variable counts as unset. The first non-empty one decides, even when its
        // language is not in the table and the answer is "Unknown".
        if (v && v[0]) return LanguageNameFromLocale(v);
    }
    return "Unknown";
}

void Device::SetScreenSleep(ScreenSleep value) {
    std::lock_guard lock(mutex_);
    screenSleep_ = value;
}

ScreenSleep Device::GetScreenSleep() const {
    std::lock_guard lock(mutex_);
    return screenSleep_;
}

void Device::Buzzed(Buzz kind) {
    // The hook is copied under the lock and called outside it. Otherwise a hook that calls back
    // into this object, for example Record, would lock the non-recursive mutex_ twice.
    RumbleHook hook;
    {
        std::lock_guard lock(mutex_);
        // The enum value is the index, so buzz_ needs one slot for each Buzz value. A new kind
        // means a larger array.
        BuzzRecord& r = buzz_[static_cast<int>(kind)];
        ++r.count;
        r.lastSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        hook = rumble_;
    }
    if (hook) hook(kind);
}

void Device::Vibrate() { Buzzed(Buzz::Vibration); }
void Device::HapticSelection() { Buzzed(Buzz::HapticSelection); }
void Device::HapticVibrate() { Buzzed(Buzz::HapticVibration); }

BuzzRecord Device::Record(Buzz kind) const {
    std::lock_guard lock(mutex_);
    return buzz_[static_cast<int>(kind)];
}

void Device::SetRumbleHook(RumbleHook hook) {
    std::lock_guard lock(mutex_);
    rumble_ = std::move(hook);
}

// Checks run from cheap to detailed: length, forbidden bytes, scheme, then host. It looks at the
// text only and resolves nothing.
bool Device::IsOpenableUrl(std::string_view url) {
    if (url.size() > 8192) return false;
    for (char c : url) {
        unsigned char u = static_cast<unsigned char>(c);
        // Refuses control characters, space and DEL. Bytes from 0x80 up pass, because the
        // comparison is unsigned.
        if (u <= 0x20 || u == 0x7f) return false;
    }
    size_t colon = url.find("://");
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") return false;
    std::string_view rest = url.substr(colon + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    std::string_view host =
        authority.substr(authority.rfind('@') == std::string_view::npos ? 0 : authority.rfind('@') + 1);
    return !host.empty() && host.front() != ':';
}

bool Device::SpawnDetached(const std::vector<std::string>& argv) { return SpawnDetached(argv, {}); }

// True means the program was started, not that it succeeded. Its end is reported only through
// onExit, on another thread, and onExit is not called when the start fails.
bool Device::SpawnDetached(const std::vector<std::string>& argv, std::function<void(int status)> onExit) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which stay alive until posix_spawnp returns. The
    // const_cast only fits its parameter type.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawnp returns its error code. Copying it into errno lets OpenUrl name the cause
        // in its log line.
        errno = rc;
        return false;
    }
    // The thread owns copies of the pid and the callback, so nothing here refers to the caller's
    // stack once it is detached.
    std::thread([pid, onExit = std::move(onExit)] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        // A program ended by a signal has no exit code and is reported as 128, which is non-zero
        // and so counts as a failure.
        if (onExit) onExit(WIFEXITED(status) ? WEXITSTATUS(status) : 128);
    }).detach();
    return true;
}

bool Device::OpenUrl(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        log_.Warning("Device: refusing to open \"" + url + "\": only http and https URLs are opened");
        return false;
    }
    Launcher launcher;
    bool ownLauncher;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the launch, so OpenedUrls also holds addresses whose launcher then
        // failed, but not refused ones.
        opened_.push_back(url);
        launcher = launcher_;
        ownLauncher = defaultLauncher_;
    }
    // A custom launcher may return false without setting errno. Clearing it first keeps an old,
    // unrelated error out of the message below.
    errno = 0;
    std::shared_ptr<Failures> failures = failures_;
    // Captures the shared block and the address, not this, so that the reaper thread can run it
    // after the Device is destroyed.
    auto failed = [failures, url] {
        std::lock_guard lock(failures->mutex);
        failures->urls.push_back(url);
    };
    // The default launcher reports xdg-open's end too: no browser is a failure status.
    const bool started = ownLauncher ? SpawnDetached({"xdg-open", url},
                                                     [failed](int status) {
                                                         if (status != 0) failed();
                                                     })
                                     : launcher && launcher({"xdg-open", url});
    // When the start failed there is no reaper thread to report it, so the address goes on the
    // list here, once.
    if (!started) {
        const int err = errno;
        log_.Error("Device: could not start xdg-open for " + url + (err ? std::string(": ") + std::strerror(err) : ""));
        failed();
        return false;
    }
    return true;
}

std::vector<std::string> Device::TakeFailedOpens() {
    std::lock_guard lock(failures_->mutex);
    std::vector<std::string> out;
    // The swap hands over the list and leaves it empty in one locked step, so an address added by
    // a reaper thread is returned by one call only.
    out.swap(failures_->urls);
    return out;
}

void Device::SetLauncher(Launcher launcher) {
    std::lock_guard lock(mutex_);
    // From here on OpenUrl sees only the launcher's return value. Exit statuses are no longer
    // watched.
    defaultLauncher_ = false;
    launcher_ = std::move(launcher);
}

std::vector<std::string> Device::OpenedUrls() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

}  // namespace engine
