// Device facts and effects: identifier derivation, language names, buzz records, and which URLs
// reach the launcher (also through the real posix_spawnp path with a stand-in xdg-open).
#include "engine/platform/Device.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "engine/platform/Logger.h"
#include "tests/prefs/TempFolder.h"

using engine::Buzz;
using engine::Device;

namespace {

// Shared ground for the device tests: a fixed application identity, a logger whose lines are
// captured so that Contains can search them, and a temporary folder for files that stand in for
// system ones. Each test builds its own Device from these.
class DeviceTest : public ::testing::Test {
protected:
    DeviceTest() {
        log.SetEchoToStderr(false);
        log.SetCapture(true);
    }
    engine::AppIdentity app{"com.maker.sinkhole", "1.4.2", "Sinkhole"};
    engine::Logger log;
    TempFolder dir;
};

// Sets an environment variable for one scope and puts the old value back.
struct EnvVar {
    std::string name;
    // Empty means the variable did not exist, which is different from existing with an empty
    // value. The destructor needs this to choose between unsetenv and setenv.
    std::optional<std::string> old;
    // A null value removes the variable for the scope.
    EnvVar(std::string n, const char* value) : name(std::move(n)) {
        // The old value is copied into a string before the environment changes, because the
        // pointer from getenv may not stay valid after setenv or unsetenv.
        if (const char* v = std::getenv(name.c_str())) old = v;
        if (value) setenv(name.c_str(), value, 1);
        else unsetenv(name.c_str());
    }
    ~EnvVar() {
        if (old) setenv(name.c_str(), old->c_str(), 1);
        else unsetenv(name.c_str());
    }
};

TEST_F(DeviceTest, IdentifierIsSha256OfAppAndMachineId) {
    const std::string machine = "0123456789abcdef0123456789abcdef";
    // The expected digest is written out so that a change in how the identifier is derived shows
    // up here; such a change would give every installation a new identifier.
    EXPECT_EQ(Device::IdentifierFrom(machine, "com.maker.sinkhole"),
              "ba97e44f01c8fe19a1ab5b56439130a1432ddf2c4d72909c7fe627c91ab6a6cb");
    EXPECT_NE(Device::IdentifierFrom(machine, "com.maker.other"),
              Device::IdentifierFrom(machine, "com.maker.sinkhole"));
    // Both pairs join to "abc", so the two parts must be kept apart in the hashed input.
    EXPECT_NE(Device::IdentifierFrom("a", "bc"), Device::IdentifierFrom("ab", "c"));
    // Without a machine id the result is empty, not a hash of the application name alone, which
    // would be the same on every machine.
    EXPECT_EQ(Device::IdentifierFrom("", "com.maker.sinkhole"), "");
}

TEST_F(DeviceTest, UniqueIdentifierReadsTheFirstMachineIdFound) {
    const std::string second = (dir.path / "dbus-machine-id").string();
    // The file ends in a newline, yet the digest expected below is the one for the bare id, so the
    // newline must be stripped before hashing.
    std::ofstream(second) << "0123456789abcdef0123456789abcdef\n";
    Device::Options options;
    // The first path does not exist and has to be passed over without an error.
    options.machineIdPaths = {(dir.path / "missing").string(), second};
    Device device(app, log, options);
    const std::string id = device.UniqueIdentifier();
    EXPECT_EQ(id, "ba97e44f01c8fe19a1ab5b56439130a1432ddf2c4d72909c7fe627c91ab6a6cb");
    EXPECT_EQ(device.UniqueIdentifier(), id);  // stable
    // The raw machine id must not be readable in the identifier.
    EXPECT_EQ(id.find("0123456789abcdef"), std::string::npos);

    Device::Options none;
    // With no readable path left, the identifier is empty and the log says why.
    none.machineIdPaths = {(dir.path / "missing").string()};
    Device bare(app, log, none);
    EXPECT_EQ(bare.UniqueIdentifier(), "");
    EXPECT_TRUE(log.Contains("no machine id"));
}

TEST_F(DeviceTest, LanguageNamesFromLocales) {
    struct Case {
        const char* locale;
        const char* name;
    };
    // Anything after a dot or an @ is ignored, and the language code may be in capitals. The
    // country matters for Chinese, where CN and TW select different names and a bare "zh" gives a
    // third. "C" and "POSIX" count as English.
    const Case cases[] = {
        {"tr_TR.UTF-8", "Turkish"},
        {"en_US.UTF-8", "English"},
        {"en_GB", "English"},
        {"de_DE@euro", "German"},
        {"pt_BR.utf8", "Portuguese"},
        {"nb_NO.UTF-8", "Norwegian"},
        {"zh_CN.UTF-8", "ChineseSimplified"},
        {"zh_TW.UTF-8", "ChineseTraditional"},
        {"zh", "Chinese"},
        {"hu_HU", "Hungarian"},
        {"sr_RS@latin", "SerboCroatian"},
        {"TR", "Turkish"},
        {"C", "English"},
        {"C.UTF-8", "English"},
        {"POSIX", "English"},
        {"", "Unknown"},
        {"xx_YY", "Unknown"},
        {"tlh", "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(Device::LanguageNameFromLocale(c.locale), c.name);
    }
}

TEST_F(DeviceTest, LanguageFollowsLocaleVariablePrecedence) {
    Device device(app, log);
    // Clears all three variables so that the locale of the machine running the test has no
    // influence. These objects also undo the plain setenv calls below when the test ends.
    EnvVar all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", nullptr);
    EXPECT_EQ(device.LanguageName(), "Unknown");
    // The variables are set from the weakest to the strongest, so each new one has to take over
    // from the one before. The same Device is asked each time, so it may not remember its first
    // answer.
    setenv("LANG", "tr_TR.UTF-8", 1);
    EXPECT_EQ(device.LanguageName(), "Turkish");
    setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
    EXPECT_EQ(device.LanguageName(), "French");
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(device.LanguageName(), "Japanese");
    setenv("LC_ALL", "", 1);  // empty counts as unset
    EXPECT_EQ(device.LanguageName(), "French");
}

TEST_F(DeviceTest, HostAndSystemFacts) {
    Device device(app, log);
    char host[256] = {};
    // One byte less than the buffer leaves the final zero in place even if the name is cut off.
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(device.Name(), host);
    struct utsname u;
    uname(&u);
    const std::string os = device.OperatingSystem();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(os.rfind(std::string(u.sysname) + " " + u.release, 0), 0u) << os;
    EXPECT_NE(os.find(u.machine), std::string::npos);
    EXPECT_EQ(device.AppIdentifier(), "com.maker.sinkhole");
    EXPECT_EQ(device.AppVersion(), "1.4.2");
    EXPECT_EQ(device.ProductName(), "Sinkhole");
    EXPECT_FALSE(Device::IsAndroid());
    EXPECT_EQ(device.AndroidRelease(), "");
}

// Checks that the setting is stored and can be read back, starting from System.
TEST_F(DeviceTest, ScreenSleepIsKept) {
    Device device(app, log);
    EXPECT_EQ(device.GetScreenSleep(), engine::ScreenSleep::System);
    device.SetScreenSleep(engine::ScreenSleep::NeverSleep);
    EXPECT_EQ(device.GetScreenSleep(), engine::ScreenSleep::NeverSleep);
    device.SetScreenSleep(engine::ScreenSleep::System);
    EXPECT_EQ(device.GetScreenSleep(), engine::ScreenSleep::System);
}

TEST_F(DeviceTest, BuzzRequestsAreRecordedPerKindAndReachTheHook) {
    Device device(app, log);
    EXPECT_EQ(device.Record(Buzz::Vibration).count, 0);
    // -1 marks a kind that has not been requested yet; a real request records zero or more.
    EXPECT_EQ(device.Record(Buzz::Vibration).lastSeconds, -1);
    device.Vibrate();  // no hook installed: only recorded
    std::vector<Buzz> seen;
    // Installed after the first Vibrate, so that call appears in the record but not in the list of
    // kinds seen by the hook.
    device.SetRumbleHook([&](Buzz b) { seen.push_back(b); });
    device.HapticSelection();
    device.HapticSelection();
    device.HapticVibrate();
    EXPECT_EQ(device.Record(Buzz::Vibration).count, 1);
    EXPECT_EQ(device.Record(Buzz::HapticSelection).count, 2);
    EXPECT_EQ(device.Record(Buzz::HapticVibration).count, 1);
    // Equal times are allowed because both calls can fall within one tick of the clock.
    EXPECT_GE(device.Record(Buzz::HapticSelection).lastSeconds, device.Record(Buzz::Vibration).lastSeconds);
    EXPECT_GE(device.Record(Buzz::Vibration).lastSeconds, 0);
    EXPECT_EQ(seen, (std::vector<Buzz>{Buzz::HapticSelection, Buzz::HapticSelection, Buzz::HapticVibration}));
}

TEST_F(DeviceTest, OnlyHttpAndHttpsUrlsReachTheLauncher) {
    struct Case {
        std::string url;
        bool opens;
    };
    // The refused ones have another scheme or none, no host (also with only a path or a port after
    // the slashes), a leading dash that a program could take for an option, or a space or control
    // character.
    const Case cases[] = {
        {"https://play.google.com/store/apps/details?id=com.maker.sinkhole", true},
        {"http://127.0.0.1:8080/click?x=1#top", true},
        {"HTTPS://Example.com", true},
        {"https://user@example.com/", true},
        {"https://example.com/$(touch${IFS}pwned);rm", true},  // odd but harmless: no shell
        {"market://details?id=com.maker.sinkhole", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/x", false},
        {"https://", false},
        {"https:///path", false},
        {"https://:80/", false},
        {"example.com", false},
        {"", false},
        {"-https://example.com", false},
        {"https://exa mple.com", false},
        {"https://example.com/\n--new-window", false},
        {"https://example.com/\x7f", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Device device(app, log);
        std::vector<std::vector<std::string>> calls;
        // Takes the place of starting a process: it records the arguments and reports success.
        device.SetLauncher([&](const std::vector<std::string>& argv) {
            calls.push_back(argv);
            return true;
        });
        // The logger is shared by all cases, so a refusal logged by an earlier case would
        // otherwise satisfy the check of a later one.
        log.ClearLines();
        EXPECT_EQ(device.OpenUrl(c.url), c.opens);
        if (c.opens) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0], (std::vector<std::string>{"xdg-open", c.url}));
            EXPECT_EQ(device.OpenedUrls(), std::vector<std::string>{c.url});
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_TRUE(device.OpenedUrls().empty());
            EXPECT_TRUE(log.Contains("refusing to open"));
        }
    }
}

TEST_F(DeviceTest, RealLaunchPassesTheUrlAsOneArgumentWithoutAShell) {
    const auto bin = dir.path / "bin";
    std::filesystem::create_directories(bin);
    const auto record = dir.path / "argv.txt";
    const auto script = bin / "xdg-open";
    // Writes the number of arguments and then each argument, every one followed by a bar. The text
    // goes to a .part file that is renamed when complete, so the polling loop cannot pick up a
    // half-written record.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << record.string() << ".part'\n"
                          << "mv '" << record.string() << ".part' '" << record.string() << "'\n";
    // The script can be started by name only once it is executable.
    chmod(script.c_str(), 0755);
    // The test's folder comes first so that its xdg-open is the one found. The system folders
    // remain because the script calls mv.
    EnvVar path("PATH", (bin.string() + ":/usr/bin:/bin").c_str());

    // If a shell interpreted this URL, the $(...) part would create the file "pwned", and the ;
    // and | would split the command.
    const std::string url = "https://example.com/a?b=$(touch${IFS}" + (dir.path / "pwned").string() + ")&c;d|e";
    Device device(app, log);
    ASSERT_TRUE(device.OpenUrl(url));
    // The script runs in another process and may finish after OpenUrl returns. Waits up to 1000
    // times 10 ms, about 10 seconds.
    for (int i = 0; i < 1000 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "1|" + url + "|");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "pwned"));
}

TEST_F(DeviceTest, MissingLauncherIsLogged) {
    // The folder is never created, so the search finds no xdg-open. The URL itself is acceptable,
    // so the failure can come only from the start.
    EnvVar path("PATH", (dir.path / "empty-bin").string().c_str());
    Device device(app, log);
    EXPECT_FALSE(device.OpenUrl("https://example.com/"));
    EXPECT_TRUE(log.Contains("could not start xdg-open"));
}

}  // namespace
