// The maker's services stand-in, startable in-process: static files of a data folder (advert
// configurations, house-advert lists, media), the statistics receiver POST /stat.php, an IP echo
// (GET /ip?format=text), geolocation (GET /geo/<address>/json) and fault switches per path.
// Admin paths (/_faults, /_events) answer loopback callers only. Not a production server.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/AdServer.h"
#include "server/EventStore.h"
#include "server/Faults.h"

namespace services {

struct ServerOptions {
    int port = 0;                       // 0: a free port, returned by Start
    std::string dataDir;                // static files, geo.json, faults.json
    std::string dbPath;                 // SQLite file of the events; empty: in memory
    std::string listen = "127.0.0.1";   // loopback unless asked otherwise
    std::string cipherKey;              // the statistics cipher key; required
    int threads = 64;                   // request worker threads
    bool quiet = false;                 // no log lines on stderr (they are still kept)
    std::function<void(const std::string&)> log;  // extra log sink
};

// One request as the stand-in saw it, in arrival order.
struct RequestRecord {
    std::string method;
    std::string path;
    std::string query;       // "a=1&b=2", names sorted
    std::string remoteAddr;
    std::string contentType;  // the request's Content-Type header
    std::string userAgent;
};

// A decoded statistics body: the 32 fields in wire order, or the reason it was refused.
struct DecodedEvent {
    bool ok = false;
    std::string error;
    std::vector<std::pair<std::string, std::string>> fields;
};
// Reverses Base64 and the cipher and checks the record: a JSON object whose keys are exactly the
// 32 telemetry fields in wire order, each a string.
DecodedEvent DecodeEventBody(const std::string& body, const std::string& key);

class Server {
public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts serving in background threads; returns the port, or -1 (see LastError).
    int Start(ServerOptions options);
    void Stop();
    bool Running() const;
    int Port() const { return port_; }
    // "http://127.0.0.1:PORT"
    std::string BaseUrl() const;
    const std::string& LastError() const { return lastError_; }

    FaultTable& Faults() { return faults_; }
    void SetFault(const std::string& path, const Fault& fault) { faults_.Set(path, fault); }
    void ClearFaults() { faults_.ClearAll(); }
    // The advertising SDK's ad server and its profile overrides.
    AdServer& Ads() { return ads_; }

    std::vector<StoredEvent> Events(double sinceUnix = 0) const;
    size_t EventCount() const;
    std::vector<RequestRecord> Requests() const;
    size_t RequestCount(const std::string& path) const;
    void ClearRequests();
    std::vector<std::string> LogLines() const;

private:
    class Impl;
    void Log(const std::string& line);

    std::unique_ptr<Impl> impl_;
    ServerOptions options_;
    FaultTable faults_;
    AdServer ads_;
    std::unique_ptr<EventStore> store_;
    std::thread thread_;
    int port_ = -1;
    std::string lastError_;
    mutable std::mutex mutex_;
    std::vector<RequestRecord> requests_;
    std::vector<std::string> logLines_;
};

}  // namespace services
