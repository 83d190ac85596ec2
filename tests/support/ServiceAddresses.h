// The game's service addresses as tests see them: the settings keys that name a service, and the
// closing of every address a test did not choose, so nothing a test runs reaches the stand-in
// a developer (or CI) has running on its usual port, or any other machine.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "engine/platform/Settings.h"
#include "tests/support/LoopbackPort.h"

namespace testing_support {

struct ServiceAddress {
    const char* key;
    const char* path;  // after the stand-in's base address
};
// Every service the game reaches, as game/settings.json names them.
inline constexpr ServiceAddress kServiceAddresses[] = {
    {"statsUrl", ""},
    {"configUrl", ""},
    {"adListUrl", ""},
    {"adServerUrl", ""},
    {"ipEchoUrl", "/ip"},
    {"geoUrl", "/geo"},
    {"storeUrl", "/store/com.sinkhole.game"},
};

// Where sinkhole-services listens unless told otherwise; the shipped settings and house lists
// name it.
inline std::string UsualServicesUrl() { return "http://127.0.0.1:8765"; }

// True for an address a test may keep: a loopback port other than the usual one (a server the
// test started, or a port it knows to be closed).
inline bool ChosenByTest(const std::string& url) {
    const size_t hostAt = url.find("://");
    if (hostAt == std::string::npos) return false;
    const size_t from = hostAt + 3;
    const size_t end = url.find('/', from);
    const std::string authority = url.substr(from, end == std::string::npos ? std::string::npos : end - from);
    const bool loopback = authority.rfind("127.0.0.1:", 0) == 0 || authority.rfind("localhost:", 0) == 0;
    return loopback && url.rfind(UsualServicesUrl(), 0) != 0 && url.rfind("http://localhost:8765", 0) != 0;
}

// Points every "...Url" setting not chosen by the test at one loopback port nothing listens on,
// keeping its path, so a request fails at once with a refused connection.
inline void CloseServiceAddresses(engine::Settings& settings) {
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort());
    for (const auto& [key, value] : std::map<std::string, std::string>(settings.Values())) {
        if (key.size() < 3 || key.compare(key.size() - 3, 3, "Url") != 0 || ChosenByTest(value)) continue;
        const size_t hostAt = value.find("://");
        const size_t pathAt = hostAt == std::string::npos ? std::string::npos : value.find('/', hostAt + 3);
        settings.Set(key, closed + (pathAt == std::string::npos ? "" : value.substr(pathAt)));
    }
}

// A settings file pointing every service of the game at the closed loopback port, made once per
// test process and removed when it ends.
struct ClosedServicesFile {
    std::string dir = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "sinkhole-closed-XXXXXX").string();
        if (!::mkdtemp(templ.data())) std::filesystem::create_directories(templ);
        return templ;
    }();
    std::string path = dir + "/settings.json";
    ClosedServicesFile() {
        std::ofstream out(path);
        const std::string base = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort());
        const char* sep = "{";
        for (const ServiceAddress& a : kServiceAddresses) {
            out << sep << "\"" << a.key << "\": \"" << base << a.path << "\"";
            sep = ", ";
        }
        out << "}";
    }
    ~ClosedServicesFile() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};
inline const std::string& ClosedServicesSettings() {
    static const ClosedServicesFile file;
    return file.path;
}

}  // namespace testing_support
