// The stand-in's services as named handlers over httplib's request and answer, and the route
// entry that plugs one into the server. Server wraps every public route in the fault switches
// and every admin route in the loopback and token checks; handlers only answer. Internal to server/.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <httplib.h>

namespace services {

class EventStore;
class FaultTable;
class GeoTable;

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

struct Route {
    std::string method;   // "GET", "POST" or "DELETE"; a POST body arrives whole and bounded
    std::string pattern;  // httplib's path regular expression
    Handler handler;
    bool admin = false;  // loopback callers only, and no fault switches
    bool token = true;   // admin routes: the caller must also send this run's admin token
};

// What the handlers may use of the server around them.
struct HandlerContext {
    std::string cipherKey;
    EventStore* store = nullptr;
    FaultTable* faults = nullptr;
    GeoTable* geo = nullptr;
    std::function<void(const std::string&)> log;
};

// A short plain-text answer.
void Answer(httplib::Response& res, int status, const std::string& text);

// POST /stat.php: decodes, stores and answers "OK", or 400 with a reason that quotes nothing.
void HandleStatistics(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res);
// GET /ip[?format=text|json]
void HandleIpEcho(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res);
// GET /geo/<address>/json; an address that is not IPv4 or IPv6 gets 400.
void HandleGeolocation(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res);
// /_faults (GET lists, POST applies, DELETE clears) and GET /_events[?since=TIME&after=ID&limit=N]:
// at most 10,000 events oldest first, streamed; a full page names the next cursor in X-Next-After.
void HandleFaultsList(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res);
void HandleFaultsApply(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res);
void HandleFaultsClear(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res);
void HandleEventsList(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res);
// Answers up to limit events above the id after as a JSON array, read from the store piece by piece.
void StreamEvents(const EventStore& store, double since, long long after, size_t limit, httplib::Response& res);

// GET of any other path: the files of the data folder. Every path segment is opened without
// following symlinks, under the folder's own descriptor, and the opened file is then checked
// to be a regular file, so a symlink swapped in at any moment never leads outside.
class StaticFiles {
public:
    StaticFiles(std::function<void(const std::string&)> log) : log_(std::move(log)) {}
    ~StaticFiles();
    StaticFiles(const StaticFiles&) = delete;
    StaticFiles& operator=(const StaticFiles&) = delete;

    bool Open(const std::filesystem::path& folder, std::string* error = nullptr);
    void Handle(const httplib::Request& req, httplib::Response& res) const;

private:
    std::function<void(const std::string&)> log_;
    int folder_ = -1;
};

}  // namespace services
