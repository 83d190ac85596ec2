// The maker's services stand-in, startable in-process: static files of a data folder (advert
// configurations, house-advert lists, media), the statistics receiver POST /stat.php, an IP echo
// (GET /ip?format=text), geolocation (GET /geo/<address>/json) and fault switches per path.
// Every request must name this server in Host; state changes from pages of other origins are
// refused; admin paths (/_faults, /_ads, /_events) answer loopback callers with this run's admin
// token only. Bodies, heads, time-outs and connections per address are bounded (see
// ConnectionLimits). Not a production server.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/AdServer.h"
#include "server/EventDecoder.h"
#include "server/EventStore.h"
#include "server/Faults.h"
#include "server/Limits.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace services {

class ConnectionHub;
class GeoTable;
class StaticFiles;
struct HandlerContext;
struct Route;

struct ServerOptions {
    int port = 0;                                 // 0: a free port, returned by Start
    std::string dataDir;                          // static files, geo.json, faults.json
    std::string dbPath;                           // the event store: a SQLite file (empty: in memory) or
                                                  // clickhouse://HOST:PORT/DB
    std::string listen = "127.0.0.1";             // loopback unless asked otherwise
    std::string cipherKey;                        // the statistics cipher key; required
    int threads = 64;                             // request worker threads
    size_t maxBodyBytes = 8u << 20;               // any request body, whatever its transfer encoding
    ConnectionLimits limits;                      // time-outs and connection bounds (threads comes from above)
    bool quiet = false;                           // no log lines on stderr
    std::function<void(const std::string&)> log;  // extra log sink
    std::string adminTokenFile;                   // empty: "admin-token" beside dbPath (none in memory)
    // For tests: the most recent requests and log lines kept for Requests() and LogLines().
    size_t keepRequests = 0;
    size_t keepLogLines = 0;
};

// One request as the stand-in saw it, in arrival order; texts cut to a few hundred bytes.
struct RequestRecord {
    std::string method;
    std::string path;
    std::string query;  // "a=1&b=2", names sorted
    std::string remoteAddr;
    std::string contentType;  // the request's Content-Type header
    std::string userAgent;
};

class Server {
public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts serving in background threads; returns the port it listens on, or
    // kPortTaken when another program holds the port, or -1, with *error (when given) saying why.
    static constexpr int kPortTaken = -2;
    int Start(ServerOptions options, std::string* error = nullptr);
    // Stops accepting, drops idle and slow connections at once and lets answers in progress
    // finish within a short grace.
    void Stop();
    bool Running() const;
    int Port() const { return port_; }
    // "http://127.0.0.1:PORT"
    std::string BaseUrl() const;
    // This run's admin token (header kAdminTokenHeader) and the file it was written to ("": none).
    const std::string& AdminToken() const { return adminToken_; }
    const std::string& AdminTokenPath() const { return adminTokenPath_; }

    FaultTable& Faults() { return faults_; }
    void SetFault(const std::string& path, const Fault& fault) { faults_.Set(path, fault); }
    void ClearFaults() { faults_.ClearAll(); }
    // The advertising SDK's ad server and its profile overrides.
    AdServer& Ads() { return ads_; }

    std::vector<StoredEvent> Events(double sinceUnix = 0) const;
    size_t EventCount() const;
    // Kept only with options.keepRequests / keepLogLines; the oldest go first.
    std::vector<RequestRecord> Requests() const;
    size_t RequestCount(const std::string& path) const;
    void ClearRequests();
    std::vector<std::string> LogLines() const;
    // Connections accepted and not yet closed.
    size_t OpenConnections() const;

private:
    class Impl;
    void Log(const std::string& line);
    bool StartAdminToken(std::string* why);
    bool GuardRequest(const httplib::Request& req, httplib::Response& res);
    bool AdminAllowed(const httplib::Request& req, httplib::Response& res, bool needsToken);
    // Every service of the stand-in, in match order.
    std::vector<Route> Routes();
    void Register(Route route);

    std::unique_ptr<Impl> impl_;
    std::unique_ptr<ConnectionHub> hub_;
    std::unique_ptr<HandlerContext> context_;
    std::unique_ptr<GeoTable> geo_;
    std::unique_ptr<StaticFiles> files_;
    ServerOptions options_;
    FaultTable faults_;
    AdServer ads_;
    std::unique_ptr<EventStore> store_;
    int port_ = -1;
    std::string adminToken_, adminTokenPath_;
    mutable std::mutex mutex_;
    std::deque<RequestRecord> requests_;
    std::deque<std::string> logLines_;
};

}  // namespace services
