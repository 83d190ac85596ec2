// sinkhole-services: runs the services stand-in, or prints the events it stored.
//   serve  [--port P] [--data DIR] [--db FILE] [--listen ADDR] [--key K] [--settings FILE]
//   events --db FILE [--since TIME] [--format json|csv]
#include <signal.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "server/Server.h"
#include "server/Text.h"
#include "wire/Wire.h"

namespace {

int Usage() {
    std::cerr << "usage: sinkhole-services serve [--port P] [--data DIR] [--db FILE] [--listen ADDR]"
                 " [--key K] [--settings FILE]\n"
                 "       sinkhole-services events --db FILE [--since TIME] [--format json|csv]\n";
    return 2;
}

// Starts at 2 because argv[1] is the command. Flags are taken in pairs, and the argument after a
// name is its value whatever it looks like; a name at the end without a value is an error. Names
// are stored without the dashes, and a repeated flag keeps its last value.
bool ParseFlags(int argc, char** argv, std::map<std::string, std::string>* flags) {
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--", 0) != 0 || i + 1 >= argc) {
            std::cerr << "bad argument: " << a << "\n";
            return false;
        }
        (*flags)[a.substr(2)] = argv[++i];
    }
    return true;
}

// The prefix the executable was installed under (/usr for /usr/bin/sinkhole-services), empty when unknown.
std::filesystem::path InstallPrefix() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path().parent_path();
}

// Source-tree defaults when run from the repository, else the installed package's.
std::string DefaultDataDir() {
    // The relative path is tested against the working directory. It is also the fallback when the
    // installed directory does not exist, so the result is never empty.
    std::error_code ec;
    if (std::filesystem::is_directory("server/data", ec)) return "server/data";
    auto installed = InstallPrefix() / "share" / "sinkhole-services";
    return std::filesystem::is_directory(installed, ec) ? installed.string() : "server/data";
}

std::string DefaultSettingsFile() {
    std::error_code ec;
    if (std::filesystem::exists("game/settings.json", ec)) return "game/settings.json";
    auto prefix = InstallPrefix();
    // A package under /usr keeps its settings in /etc, not /usr/etc. Other prefixes have their
    // own: /usr/local gives /usr/local/etc/sinkhole-services/settings.json.
    auto etc = prefix == "/usr" ? std::filesystem::path("/etc") : prefix / "etc";
    return (etc / "sinkhole-services" / "settings.json").string();
}

// The key comes from --key, then SINKHOLE_CIPHERKEY, then the settings file: the game's order.
std::string FindKey(const std::map<std::string, std::string>& flags) {
    // Presence decides, not content: an empty --key or an empty environment variable still ends
    // the search, and Serve then refuses to start.
    if (flags.count("key")) return flags.at("key");
    if (const char* env = std::getenv("SINKHOLE_CIPHERKEY")) return env;
    std::string path = flags.count("settings") ? flags.at("settings") : DefaultSettingsFile();
    std::ifstream in(path);
    if (!in) return {};
    std::stringstream buffer;
    buffer << in.rdbuf();
    // With exceptions turned off, malformed JSON yields a discarded value, for which is_object()
    // is false. A broken file therefore ends like a missing one, with an empty key.
    auto doc = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (doc.is_object() && doc.contains("cipherKey") && doc["cipherKey"].is_string())
        return doc["cipherKey"].get<std::string>();
    return {};
}

// Returns 2 for a bad option or a missing key, 1 when the server cannot start, and 0 after a stop
// signal. All options are settled before the server is created.
int Serve(const std::map<std::string, std::string>& flags) {
    services::ServerOptions options;
    options.port = 8765;
    if (flags.count("port")) {
        // Port 0 is allowed; the line printed below shows the port that Start returned, not the
        // one asked for.
        auto port = services::ParseWholeNumber(flags.at("port"), 0, 65535);
        if (!port) {
            std::cerr << "bad --port: give a whole number from 0 to 65535\n";
            return 2;
        }
        options.port = static_cast<int>(*port);
    }
    options.dataDir = flags.count("data") ? flags.at("data") : DefaultDataDir();
    options.dbPath = flags.count("db") ? flags.at("db") : "events.db";
    if (flags.count("listen")) options.listen = flags.at("listen");
    options.cipherKey = FindKey(flags);
    if (options.cipherKey.empty()) {
        std::cerr << "no cipher key: give --key, SINKHOLE_CIPHERKEY or --settings FILE\n";
        return 2;
    }

    // Block the stop signals before any thread starts so that only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit the mask of the thread that creates them, which is why this must come
    // before Start. sigwait also requires its signals to be blocked.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    services::Server server;
    std::string error;
    int port = server.Start(options, &error);
    if (port < 0) {
        std::cerr << "cannot start: " << error << "\n";
        return 1;
    }
    // std::endl flushes, so a script reading a pipe sees the line before the process goes to sleep
    // in sigwait.
    std::cout << "listening on " << options.listen << ":" << port << std::endl;
    int signal = 0;
    // A signal that arrived during start-up is still pending and is taken here at once. Stop then
    // runs as ordinary code on the main thread, free of the limits of a signal handler.
    sigwait(&stopSignals, &signal);
    server.Stop();
    return 0;
}

// Arguments are checked before the database is touched: 2 means a bad command line, 1 a database
// that is missing or cannot be opened. Messages go to stderr, so stdout carries just the events.
int Events(const std::map<std::string, std::string>& flags) {
    if (!flags.count("db")) return Usage();
    const std::string format = flags.count("format") ? flags.at("format") : "json";
    if (format != "json" && format != "csv") return Usage();
    // Without --since the query starts at 0, the beginning of 1970.
    double since = 0;
    if (flags.count("since")) {
        auto parsed = services::ParseTimeArgument(flags.at("since"));
        if (parsed) since = *parsed;
        if (!parsed) {
            std::cerr << "bad --since: give seconds since 1970 or YYYY-MM-DDTHH:MM:SS (UTC)\n";
            return 2;
        }
    }
    // A mistyped path ends here, before Open is called on it.
    if (!std::filesystem::exists(flags.at("db"))) {
        std::cerr << "no database at " << flags.at("db") << "\n";
        return 1;
    }
    std::string error;
    auto store = services::EventStore::Open(flags.at("db"), &error);
    if (!store) {
        std::cerr << error << "\n";
        return 1;
    }
    // The header is printed even when no event matches, so the CSV output is never without its
    // column line.
    if (format == "csv") std::cout << services::EventCsvHeader() << "\n";
    for (const auto& e : store->Query(since))
        std::cout << (format == "csv" ? services::EventCsvLine(e) : services::EventJsonLine(e)) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::map<std::string, std::string> flags;
    // Flags are parsed before the command is looked at, so a malformed flag is reported even when
    // the command is unknown too.
    if (!ParseFlags(argc, argv, &flags)) return Usage();
    const std::string command = argv[1];
    if (command == "serve") return Serve(flags);
    if (command == "events") return Events(flags);
    return Usage();
}
