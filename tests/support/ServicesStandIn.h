// The services stand-in in-process on a free loopback port, for the tests that talk to it: one
// start-up (quiet, requests and log lines kept for counting, optionally over a private copy of
// server/data whose house lists point here) and one call that points a World's service addresses
// at it. Needs the services library.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/World.h"
#include "engine/platform/Settings.h"
#include "server/Server.h"
#include "tests/support/ServiceAddresses.h"
#include "tests/support/TestWorld.h"

namespace testing_support {

struct StandInOptions {
    std::string cipherKey;  // required by the stand-in
    // Static files: none, the shipped server/data as it is, or a private copy of it (the test may
    // write into it; its house lists name this stand-in instead of the usual address).
    enum class Data { None, Shipped, Copy } data = Data::None;
    std::string dataDir;  // Data::None: serve this folder instead, when given
    std::string dbPath;   // the events' SQLite file; empty: in memory
    int threads = 8;
};

class ServicesStandIn : public services::Server {
public:
    ~ServicesStandIn() {
        Stop();
        std::error_code ec;
        if (!copy_.empty()) std::filesystem::remove_all(copy_, ec);
    }

    // False with *error when it cannot listen.
    bool Start(const StandInOptions& o, std::string* error) {
        services::ServerOptions so;
        so.cipherKey = o.cipherKey;
        so.dbPath = o.dbPath;
        so.threads = o.threads;
        so.quiet = true;
        so.keepRequests = 4096;  // tests count requests
        so.keepLogLines = 4096;
        so.dataDir = DataFolder(o);
        if (services::Server::Start(so, error) <= 0) return false;
        if (o.data == StandInOptions::Data::Copy) RewriteHouseLists();
        return true;
    }

    // The folder it serves files from (a private copy with Data::Copy).
    const std::string& dataDir() const { return dataDir_; }

    // Every service address of the World (statistics, configuration, house lists, ad server, IP
    // echo, geolocation, store page) and the cipher key.
    void PointAt(engine::World& world, const std::string& cipherKey) const {
        engine::Settings& s = world.settings();
        for (const ServiceAddress& a : kServiceAddresses) s.Set(a.key, BaseUrl() + a.path);
        s.Set("cipherKey", cipherKey);
    }

    // Writes a file into the served folder, the usual address in it replaced by this stand-in's.
    void Serve(const std::string& name, std::string text) const {
        const std::string usual = UsualServicesUrl();
        for (size_t at = text.find(usual); at != std::string::npos; at = text.find(usual, at))
            text.replace(at, usual.size(), BaseUrl());
        std::ofstream(dataDir_ + "/" + name, std::ios::binary | std::ios::trunc) << text;
    }

private:
    std::string DataFolder(const StandInOptions& o) {
        const std::string shipped = SourceDir() + "/server/data";
        if (o.data == StandInOptions::Data::Shipped) dataDir_ = shipped;
        if (o.data == StandInOptions::Data::None) dataDir_ = o.dataDir;
        if (o.data == StandInOptions::Data::Copy) {
            copy_ = dataDir_ = MakeTempDir("sinkhole-services-data");
            std::filesystem::copy(
                shipped, copy_,
                std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        }
        return dataDir_;
    }
    // The house lists name their media by the stand-in's usual address.
    void RewriteHouseLists() const {
        for (const auto& entry : std::filesystem::directory_iterator(dataDir_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("vornaxAd", 0) != 0) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            Serve(name, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        }
    }

    std::string dataDir_;
    std::string copy_;
};

}  // namespace testing_support
