// Device facts and device effects on a desktop: a stable per-app device identifier derived from
// the machine id, host name, OS description, system language, the app's own identity, the
// screen-sleep setting, vibration/haptics requests and opening http(s) URLs in the browser.
// There is no vibration motor: requests are recorded and passed to an optional rumble hook.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Logger;

struct AppIdentity {
    std::string identifier;   // package name, e.g. "com.maker.sinkhole"
    std::string version;      // e.g. "1.4.2"
    std::string productName;  // e.g. "Sinkhole"
};

enum class ScreenSleep { System, NeverSleep };

enum class Buzz { Vibration, HapticSelection, HapticVibration };

struct BuzzRecord {
    int count = 0;
    double lastSeconds = -1;  // seconds since the Device was made, -1 before the first
};

class Device {
public:
    // Starts the program with its arguments (argv[0] is looked up on PATH); true when started.
    using Launcher = std::function<bool(const std::vector<std::string>& argv)>;
    using RumbleHook = std::function<void(Buzz)>;

    struct Options {
        std::vector<std::string> machineIdPaths{"/etc/machine-id", "/var/lib/dbus/machine-id"};
    };

    Device(AppIdentity app, Logger& log);
    Device(AppIdentity app, Logger& log, Options options);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // 64 hex digits: SHA-256 of the app identifier and the machine id, so the raw machine id
    // never leaves the device and two apps see different identifiers. "" when no machine id.
    std::string UniqueIdentifier() const;
    std::string Name() const;             // host name
    std::string OperatingSystem() const;  // e.g. "Linux 6.1.0-18-amd64 Debian GNU/Linux 12 (bookworm) x86_64"
    // English name of the system language from LC_ALL, LC_MESSAGES or LANG ("Turkish",
    // "English", "ChineseSimplified", ...); "Unknown" when unset or not recognised.
    std::string LanguageName() const;

    const std::string& AppVersion() const { return app_.version; }
    const std::string& AppIdentifier() const { return app_.identifier; }
    const std::string& ProductName() const { return app_.productName; }

    // Not an Android device: there is no Android release to report, so the query gives "".
    static constexpr bool IsAndroid() { return false; }
    std::string AndroidRelease() const { return {}; }

    void SetScreenSleep(ScreenSleep value);
    ScreenSleep GetScreenSleep() const;

    void Vibrate();
    void HapticSelection();
    void HapticVibrate();
    BuzzRecord Record(Buzz kind) const;
    void SetRumbleHook(RumbleHook hook);

    // Opens an http or https URL with xdg-open (no shell involved); anything else is refused
    // with a log line. True when the launcher started. Its output goes nowhere (a browser's
    // complaints are not the game's); a launcher that could not start, or that ended with a
    // failure status, puts the address on the failed list.
    bool OpenUrl(const std::string& url);
    // The addresses that could not be opened since the last call (the UI tells the player).
    std::vector<std::string> TakeFailedOpens();
    void SetLauncher(Launcher launcher);  // tests record instead of opening a browser
    std::vector<std::string> OpenedUrls() const;

    // Pure helpers, public for tests and tools.
    static std::string IdentifierFrom(std::string_view machineId, std::string_view appId);
    static std::string LanguageNameFromLocale(std::string_view locale);
    static bool IsOpenableUrl(std::string_view url);
    static bool SpawnDetached(const std::vector<std::string>& argv);
    // The same, calling onExit(status) from a reaper thread when the program ends (status 0: it
    // succeeded).
    static bool SpawnDetached(const std::vector<std::string>& argv, std::function<void(int status)> onExit);

private:
    void Buzzed(Buzz kind);

    AppIdentity app_;
    Logger& log_;
    Options options_;
    std::chrono::steady_clock::time_point start_;
    mutable std::mutex mutex_;
    ScreenSleep screenSleep_ = ScreenSleep::System;
    BuzzRecord buzz_[3];
    RumbleHook rumble_;
    Launcher launcher_;
    std::vector<std::string> opened_;
    // Shared with reaper threads, which may outlive the Device.
    struct Failures {
        std::mutex mutex;
        std::vector<std::string> urls;
    };
    std::shared_ptr<Failures> failures_ = std::make_shared<Failures>();
    bool defaultLauncher_ = true;
};

}  // namespace engine
