// cpp-httplib server of the services stand-in. The connection front (Connections.h) reads heads
// and hands complete ones to httplib's request processing; every public route goes through
// WithFaults so that each path can be made slow, failing, reset, truncated or malformed.
#include "server/Server.h"

#include <netdb.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <iostream>

#include <httplib.h>

#include "server/Connections.h"
#include "server/Dashboard.h"
#include "server/GeoTable.h"
#include "server/Handlers.h"
#include "server/HouseLists.h"
#include "server/RequestGuard.h"
#include "server/Text.h"
#include "wire/Wire.h"

namespace services {

namespace fs = std::filesystem;

namespace {

// The bytes ff fe cannot occur in UTF-8, and neither the array nor the object is closed, so the
// text fails as JSON on several counts. It is an array so that sizeof less one gives its length
// without the terminator.
const char kMalformedBody[] = "{\"malformed\": [1, 2,\xff\xfe <not json, not an image>";

bool EqualsNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Refuses, before any byte of it is read, a body the stand-in would not take: too long, of
// unknown length where a length is needed, or framed two ways at once.
bool RefuseBody(const httplib::Request& req, httplib::Response& res, size_t maxBody) {
    // Other methods leave here with their body headers unexamined. PRI is the method word of the
    // HTTP/2 connection preface.
    const std::string& m = req.method;
    if (m != "POST" && m != "PUT" && m != "PATCH" && m != "DELETE" && m != "PRI") return false;
    const bool hasLength = req.has_header("Content-Length");
    const bool hasEncoding = req.has_header("Transfer-Encoding");
    // Even two equal Content-Length headers are refused, so the code below can rely on a single
    // value of one kind.
    if (req.get_header_value_count("Content-Length") > 1 || req.get_header_value_count("Transfer-Encoding") > 1 ||
        (hasLength && hasEncoding)) {
        Answer(res, 400, "ambiguous body length\n");
        return true;
    }
    if (hasEncoding) {
        // The value must be "chunked" alone, in any case; a list such as "gzip, chunked" gets the
        // 501.
        if (!EqualsNoCase(req.get_header_value("Transfer-Encoding"), "chunked")) {
            Answer(res, 501, "transfer encoding not supported\n");
            return true;
        }
        // A chunked body has no length to test ahead. Register counts the bytes as they arrive for
        // POST routes alone, so other methods must announce a length.
        if (m != "POST") {
            Answer(res, 411, "length required\n");
            return true;
        }
    } else if (hasLength) {
        // The lower bound of 0 keeps the cast below from turning a negative number into a huge
        // one. A length equal to maxBody is still accepted.
        auto length = ParseWholeNumber(req.get_header_value("Content-Length"), 0, LLONG_MAX);
        if (!length) {
            Answer(res, 400, "bad Content-Length\n");
            return true;
        }
        if (static_cast<unsigned long long>(*length) > maxBody) {
            Answer(res, 413, "body larger than " + std::to_string(maxBody) + " bytes\n");
            return true;
        }
    } else if (m != "DELETE") {
        // DELETE may come without a length, but a POST with no body still has to say
        // "Content-Length: 0".
        Answer(res, 411, "length required\n");
        return true;
    }
    if (req.is_multipart_form_data()) {
        Answer(res, 415, "forms are not taken\n");
        return true;
    }
    return false;
}

std::string Cut(const std::string& text, size_t n) { return text.size() <= n ? text : text.substr(0, n); }

// An unknown method counts as a state change, so it gets the stricter origin check in
// GuardRequest.
bool IsStateChange(const std::string& method) { return method != "GET" && method != "HEAD" && method != "OPTIONS"; }

// A listening socket of our own: httplib's would set SO_REUSEPORT, and a second server on the
// same port would then share the connections. Returns the descriptor, or -1 with *error and
// *taken when the port is in use.
int BindListener(const std::string& address, int port, std::string* error, bool* taken) {
    addrinfo hints{}, *found = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    const std::string service = std::to_string(port);
    // getaddrinfo reports through its own codes, not errno, hence gai_strerror. *taken is left as
    // the caller set it.
    if (int rc = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found); rc != 0) {
        *error = "cannot listen on " + address + ": " + ::gai_strerror(rc);
        return -1;
    }
    int fd = -1, lastErrno = 0;
    // Tries the resolved addresses in order and keeps the first that can be bound, so a name with
    // several addresses is listened on at one of them.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int yes = 1;  // only lets a restart reuse a port whose old connections linger
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1024) != 0) {
            // errno is saved before close, which may overwrite it.
            lastErrno = errno;
            ::close(fd);
            // Lets the loop go on to the next address, and keeps a closed descriptor from being
            // returned.
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        *taken = lastErrno == EADDRINUSE;
        *error = *taken ? "port " + service + " on " + address + " is already in use (is another stand-in running?)"
                        : "cannot listen on " + address + ":" + service + ": " + std::strerror(lastErrno);
    }
    return fd;
}

// Asks the socket for its port, because binding to port 0 lets the kernel choose one. The port is
// stored in network byte order, so ntohs turns the bytes 1f 90 into 8080 on any machine.
int BoundPort(int fd) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return -1;
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
    return -1;
}

}  // namespace

// httplib's request processing over a stream the connection front provides.
class Server::Impl : public httplib::Server {
public:
    int ListenSocket() const { return svr_sock_; }
    void AdoptListenSocket(int fd) { svr_sock_ = fd; }
    // Runs httplib's parsing, pre-routing handler and routes for one request. With
    // close_connection set, the connection is not kept for a second request, so the value left in
    // closed is not needed.
    void Serve(httplib::Stream& stream) {
        bool closed = false;
        process_request(stream, /*close_connection=*/true, closed, nullptr);
    }
    void CloseListenSocket() {
        // The exchange hands the descriptor to one caller only. A second call finds INVALID_SOCKET
        // and cannot close a number the system has since given to something else.
        int fd = svr_sock_.exchange(INVALID_SOCKET);
        if (fd != INVALID_SOCKET) {
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }
};

Server::Server() = default;

// Stopping first ends the hub while the members its callbacks reach through this still exist.
Server::~Server() { Stop(); }

// The mutex covers just the kept lines and is released before options_.log runs, so that callback
// may call LogLines. Code that already holds mutex_ must not call Log, which would lock it a
// second time.
void Server::Log(const std::string& line) {
    if (options_.keepLogLines > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        logLines_.push_back(line);
        while (logLines_.size() > options_.keepLogLines) logLines_.pop_front();
    }
    // The line is joined into one string first, so that it goes out in a single insertion when
    // several threads log.
    if (!options_.quiet) std::cerr << "sinkhole-services: " + line + "\n" << std::flush;
    if (options_.log) options_.log(line);
}

bool Server::Running() const { return hub_ && hub_->Running(); }

std::string Server::BaseUrl() const {
    std::string host = options_.listen == "0.0.0.0" ? "127.0.0.1" : options_.listen;
    return "http://" + host + ":" + std::to_string(port_);
}

// context_ and files_ must be set before this runs, and must outlive the routes, because the
// handlers keep references to them. httplib takes the first pattern that matches, so the order of
// the list decides which handler answers.
std::vector<Route> Server::Routes() {
    HandlerContext& ctx = *context_;
    auto use = [&ctx](void (*handler)(const HandlerContext&, const httplib::Request&, httplib::Response&)) {
        return [&ctx, handler](const httplib::Request& req, httplib::Response& res) { handler(ctx, req, res); };
    };
    // The fourth value sends a route through AdminAllowed instead of the fault switches; a fifth
    // value of false drops the token but keeps the loopback test.
    std::vector<Route> routes = {
        {"POST", "/stat.php", use(HandleStatistics)},
        {"GET", "/ip", use(HandleIpEcho)},
        {"GET", R"(/geo/([^/]+)/json)", use(HandleGeolocation)},
        {"GET", "/_faults", use(HandleFaultsList), true},
        {"POST", "/_faults", use(HandleFaultsApply), true},
        {"DELETE", "/_faults", use(HandleFaultsClear), true},
        {"GET", "/_events", use(HandleEventsList), true},
        // The dashboard only reads: the Host check and the browser's same-origin rule keep other
        // pages from its answers, so the developer opens it without the token.
        {"GET", "/dashboard", use(HandleDashboardPage), true, false},
        {"GET", "/dashboard/chart.js", use(HandleChartLibrary), true, false},
        {"GET", "/api/events", use(HandleApiEvents), true, false},
        {"GET", "/api/counts", use(HandleApiCounts), true, false},
        {"GET", "/api/funnel", use(HandleApiFunnel), true, false},
        {"GET", "/api/adverts", use(HandleApiAdverts), true, false},
    };
    // Further services add their routes here, before the static files that take every GET.
    // Documents that name pages of this server by their path are answered with its own origin.
    auto withOrigin = [this](Handler inner, const char* type) {
        return [this, inner, type](const httplib::Request& req, httplib::Response& res) {
            inner(req, res);
            // -1 is the status httplib starts with, so it means that inner set none. Any other
            // answer, such as a 404, passes unchanged.
            if (res.status != -1 && res.status != 200) return;
            const Connection* connection = ConnectionHub::Current();
            // port_ is read through this on each request, since it is not yet known when Start
            // builds the routes; a copy captured here would be out of date.
            const std::string origin =
                OwnOrigin(req.get_header_value("Host"), connection ? connection->localAddr : req.local_addr, port_);
            // With nullopt, the answer stays exactly as inner made it, content type included.
            if (auto document = ListWithOrigin(res.body, origin)) res.set_content(std::move(*document), type);
        };
    };
    for (Route& r : ads_.Routes(options_.dataDir, [this](const std::string& l) { Log(l); })) {
        if (r.pattern == "/ads/load") r.handler = withOrigin(std::move(r.handler), "application/json");
        routes.push_back(std::move(r));
    }
    StaticFiles& files = *files_;
    routes.push_back(
        {"GET", kHouseListPattern,
         withOrigin([&files](const httplib::Request& req, httplib::Response& res) { files.Handle(req, res); },
                    "text/plain; charset=utf-8")});
    // ".*" matches any path, so a GET route registered after this one would not be reached.
    routes.push_back(
        {"GET", ".*", [&files](const httplib::Request& req, httplib::Response& res) { files.Handle(req, res); }});
    return routes;
}

// Wraps a handler in the admin check or the fault switches, and catches what it throws.
void Server::Register(Route route) {
    Handler inner = std::move(route.handler);
    const bool admin = route.admin, token = route.token;
    Handler wrapped = [this, inner, admin, token](const httplib::Request& req, httplib::Response& res) {
        try {
            // Admin routes return before faults_ is asked, so a fault set on every path cannot
            // block the /_faults route that clears it.
            if (admin) {
                if (!AdminAllowed(req, res, token)) return;
                return inner(req, res);
            }
            // The fault is looked up by the path of the request, not by the route's pattern, so
            // one file among the static ones can be made to fail.
            std::optional<Fault> fault = faults_.Take(req.path);
            // The delay comes first and combines with any of the faults below, or with a normal
            // answer.
            if (fault && fault->delayMs > 0 && hub_) hub_->SleepUnlessStopping(fault->delayMs);
            // A reset or an injected status returns before inner runs, so the request has no
            // effect: a statistics POST, for example, is not handled at all. Malformed and
            // truncated answers come after inner, whose work is then done although the client gets
            // a broken reply.
            if (fault && fault->reset) {
                if (Connection* c = ConnectionHub::Current()) ConnectionHub::Reset(*c);
                res.status = 500;
                return;
            }
            if (fault && fault->status) {
                Answer(res, fault->status, "injected fault " + std::to_string(fault->status) + "\n");
                return;
            }
            inner(req, res);
            if (fault && fault->malformed) {
                // Drops any streaming that inner set up, so the body below is the sole content. If
                // truncate is set as well, it then takes the branch for plain bodies.
                res.content_provider_ = nullptr;
                res.status = 200;
                res.set_content(std::string(kMalformedBody, sizeof kMalformedBody - 1), "application/octet-stream");
            }
            if (fault && fault->truncate) {
                // Announce the whole length, send the first half, then stop: httplib drops the connection.
                if (res.content_provider_) {
                    auto provider = res.content_provider_;
                    const size_t half = res.content_length_ / 2;
                    // content_length_ is left alone, so the header still announces the whole. For
                    // 1000 bytes half is 500: a call at offset 0 is cut to 500 bytes, and the
                    // next, at offset 500, returns false.
                    res.content_provider_ = [provider, half](size_t offset, size_t length, httplib::DataSink& sink) {
                        return offset < half && provider(offset, std::min(length, half - offset), sink);
                    };
                } else {
                    // The provider runs after this handler has returned, and httplib may copy it,
                    // so the body is moved to shared ownership.
                    auto body = std::make_shared<std::string>(std::move(res.body));
                    // A moved-from string has no specified content, so it is emptied explicitly to
                    // keep leftovers out of the answer.
                    res.body.clear();
                    std::string type = res.get_header_value("Content-Type");
                    const size_t half = body->size() / 2;
                    // At least 2 bytes are announced, so that even an empty or one-byte body,
                    // whose half is 0, falls short of its length. A body of 5 bytes is announced
                    // as 5 and stops after 2.
                    res.set_content_provider(std::max<size_t>(body->size(), 2),
                                             type.empty() ? "application/octet-stream" : type,
                                             [body, half](size_t offset, size_t, httplib::DataSink& sink) {
                                                 if (offset >= half) return false;
                                                 return sink.write(body->data() + offset, half - offset);
                                             });
                }
            }
        } catch (const std::exception& e) {
            Log("internal error answering " + req.method + " " + LogText(req.path) + ": " + LogText(e.what()));
            // A fresh response discards the headers, body or provider the handler had set before
            // it threw.
            res = httplib::Response();
            Answer(res, 500, "internal error\n");
        }
    };
    auto& svr = *impl_;
    // Only GET, DELETE and POST are registered here. A route with another method would be dropped
    // without a message, so a new method needs its own branch.
    if (route.method == "GET") {
        svr.Get(route.pattern, wrapped);
    } else if (route.method == "DELETE") {
        svr.Delete(route.pattern, wrapped);
    } else if (route.method == "POST") {
        // The body is read here, chunk by chunk, and refused the moment it passes the bound.
        const size_t maxBody = options_.maxBodyBytes;
        // Taking a ContentReader makes httplib leave the body unread until reader is called. The
        // admin check and the faults in wrapped therefore run after the body has arrived.
        svr.Post(route.pattern, [this, wrapped, maxBody](const httplib::Request& req, httplib::Response& res,
                                                         const httplib::ContentReader& reader) {
            // req is const, so a copy carries the body on, and handlers find it in req.body as
            // usual.
            httplib::Request whole = req;
            bool tooLong = false;
            const bool complete = reader([&](const char* data, size_t n) {
                // The assignment sets the flag and its negation returns false, which stops the
                // reading. The test comes before the append, so whole.body never exceeds maxBody;
                // this is the bound that holds for chunked bodies.
                if (whole.body.size() + n > maxBody) return !(tooLong = true);
                whole.body.append(data, n);
                return true;
            });
            // Must be tested before complete, because a reading stopped by the bound is also
            // incomplete and would be answered with 400 instead of 413.
            if (tooLong) {
                Log(req.method + " " + LogText(req.path) + ": body from " + LogText(req.remote_addr, 64) + " passed " +
                    std::to_string(maxBody) + " bytes; refused");
                Answer(res, 413, "body larger than " + std::to_string(maxBody) + " bytes\n");
                return;
            }
            if (!complete) {
                Answer(res, 400, "incomplete body\n");
                return;
            }
            wrapped(whole, res);
        });
    }
}

// Loopback callers with this run's token; a POST must say it is JSON, which a form of another
// page cannot.
bool Server::AdminAllowed(const httplib::Request& req, httplib::Response& res, bool needsToken) {
    // The log gets the precise reason and the caller just the short answer. It returns false on
    // each call so that a check can refuse in one statement.
    auto refuse = [&](int status, const char* why, const char* answer) {
        Log("admin: refused " + req.method + " " + LogText(req.path) + " from " + LogText(req.remote_addr, 64) + ": " +
            why);
        Answer(res, status, answer);
        return false;
    };
    // Comes before the token test, so a remote caller gets the same 403 whether its token is right
    // or wrong.
    if (!IsLoopbackAddress(req.remote_addr)) return refuse(403, "not a loopback caller", "forbidden\n");
    // A missing header reads as an empty text, which fails against the token like any wrong one.
    if (needsToken && !TokensEqual(req.get_header_value(kAdminTokenHeader), adminToken_))
        return refuse(401, "no or wrong admin token", "admin token required\n");
    if (req.method == "POST" && !IsJsonContentType(req.get_header_value("Content-Type")))
        return refuse(415, "not application/json", "send application/json\n");
    return true;
}

// Before any route: the Host must name this server, and a state change must not come from a
// page of another origin.
bool Server::GuardRequest(const httplib::Request& req, httplib::Response& res) {
    const Connection* connection = ConnectionHub::Current();
    const std::string local = connection ? connection->localAddr : req.local_addr;
    // A request without Host passes, as HTTP/1.0 allows, but two Host headers are refused because
    // it would be unclear which one counts.
    if (req.has_header("Host") &&
        (req.get_header_value_count("Host") > 1 || !HostNamesServer(req.get_header_value("Host"), local, port_))) {
        Log("refused " + req.method + " " + LogText(req.path) + " from " + LogText(req.remote_addr, 64) +
            ": Host names another server");
        Answer(res, 421, "this server is not the one named in Host\n");
        return false;
    }
    // GET, HEAD and OPTIONS are not checked for their origin, so a handler for these methods must
    // not change state.
    if (IsStateChange(req.method) &&
        FromOtherOrigin(req.get_header_value("Origin"), req.get_header_value("Sec-Fetch-Site"),
                        req.get_header_value("Host"))) {
        Log("refused " + req.method + " " + LogText(req.path) + " from " + LogText(req.remote_addr, 64) +
            ": a page of another origin");
        Answer(res, 403, "cross-origin requests are refused\n");
        return false;
    }
    return true;
}

// The token file goes beside the database (the data folder may be read-only); an in-memory
// or ClickHouse store has no folder and writes none unless a file is named.
bool Server::StartAdminToken(std::string* why) {
    auto token = NewAdminToken();
    // The comma operator stores the message first and then yields false as the result.
    if (!token) return *why = "cannot read the system's random source", false;
    adminToken_ = *token;
    adminTokenPath_ = options_.adminTokenFile;
    // absolute comes first because a bare "events.db" has an empty parent path.
    // "/srv/data/events.db" puts the token in "/srv/data/admin-token".
    if (adminTokenPath_.empty() && !options_.dbPath.empty() && options_.dbPath != ":memory:" &&
        options_.dbPath.rfind("clickhouse://", 0) != 0)
        adminTokenPath_ = (fs::absolute(options_.dbPath).parent_path() / "admin-token").string();
    // With no path the token exists only in memory, and that counts as success.
    return adminTokenPath_.empty() || WriteAdminToken(adminTokenPath_, adminToken_, why);
}

// Returns the bound port, kPortTaken when the port is in use, or -1 for other failures. Stop has
// to come first, because workers of an earlier run read options_, which is replaced next.
int Server::Start(ServerOptions options, std::string* error) {
    Stop();
    options_ = std::move(options);
    // The hub goes before impl_ because its callback serves streams through impl_. The reason is
    // logged as well as returned, since error may be null.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        Log("cannot start: " + why);
        hub_.reset();
        impl_.reset();
        store_.reset();
        return -1;
    };
    if (options_.cipherKey.empty()) return fail("no cipher key");
    std::error_code ec;
    fs::path data = fs::weakly_canonical(options_.dataDir.empty() ? "." : options_.dataDir, ec);
    if (ec || !fs::is_directory(data)) return fail("data folder " + options_.dataDir + " is missing");
    if (options_.port < 0 || options_.port > 65535)
        return fail("port " + std::to_string(options_.port) + " is out of range");
    std::string why;
    store_ = EventStore::Open(options_.dbPath.empty() ? ":memory:" : options_.dbPath, &why, options_.cipherKey);
    if (!store_) return fail(why);
    files_ = std::make_unique<StaticFiles>([this](const std::string& line) { Log(line); });
    if (!files_->Open(data, &why)) return fail(why);
    if (!StartAdminToken(&why)) return fail(why);
    faults_.WatchFile((data / "faults.json").string());
    geo_ = std::make_unique<GeoTable>((data / "geo.json").string(), [this](const std::string& line) { Log(line); });
    // The context holds plain pointers to objects this Server owns. Replacing it here is possible
    // because Stop has already removed the handlers that referred to the old one.
    context_ = std::make_unique<HandlerContext>();
    context_->cipherKey = options_.cipherKey;
    context_->store = store_.get();
    context_->faults = &faults_;
    context_->geo = geo_.get();
    context_->log = [this](const std::string& line) { Log(line); };
    {
        // Cleared at Start and not at Stop, so the records of a finished run can still be read.
        // Lines logged earlier in this Start are dropped too.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.clear();
        logLines_.clear();
    }

    // A client that hangs up mid-answer must not kill the process.
    ::signal(SIGPIPE, SIG_IGN);

    impl_ = std::make_unique<Impl>();
    auto& svr = *impl_;
    svr.set_payload_max_length(options_.maxBodyBytes);
    // Takes what Register's try block does not: exceptions thrown outside it, as in the POST body
    // reader, and those not derived from std::exception.
    svr.set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
        Log("internal error answering " + req.method + " " + LogText(req.path));
        res = httplib::Response();
        Answer(res, 500, "internal error\n");
    });
    svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Recorded before the checks below, so Requests also shows the requests that are refused.
        if (options_.keepRequests > 0) {
            RequestRecord r{req.method,
                            Cut(req.path, 512),
                            {},
                            req.remote_addr,
                            Cut(req.get_header_value("Content-Type"), 128),
                            Cut(req.get_header_value("User-Agent"), 128)};
            // Rebuilt from httplib's decoded parameters, which are sorted by name, so "?b=2&a=1"
            // is recorded as "a=1&b=2" and escapes are not restored.
            for (const auto& [name, value] : req.params) r.query += (r.query.empty() ? "" : "&") + name + "=" + value;
            r.query = Cut(r.query, 512);
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(std::move(r));
            while (requests_.size() > options_.keepRequests) requests_.pop_front();
        }
        // Handled makes httplib send res as it stands without trying a route, so a refused request
        // reaches neither the faults nor a handler.
        if (!GuardRequest(req, res)) return httplib::Server::HandlerResponse::Handled;
        if (RefuseBody(req, res, options_.maxBodyBytes)) {
            Log("refused the body of " + req.method + " " + LogText(req.path) + " from " +
                LogText(req.remote_addr, 64) + ": " + std::to_string(res.status));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Routes are registered before the port is opened, so that no early request can meet a server
    // without them.
    for (auto& route : Routes()) Register(std::move(route));

    bool taken = false;
    const int listener = BindListener(options_.listen, options_.port, &why, &taken);
    if (listener < 0) {
        // fail's own -1 is ignored here so that a port in use can be told apart by its return
        // value.
        fail(why);
        return taken ? kPortTaken : -1;
    }
    svr.AdoptListenSocket(listener);
    // Must be set before the hub starts, since GuardRequest compares the port in Host with it.
    // When options_.port is 0, this is the port the kernel chose.
    port_ = BoundPort(listener);
    ConnectionLimits limits = options_.limits;
    // options_.threads replaces whatever limits.threads held, with a floor of 4: a setting of 1
    // still gives 4 workers.
    limits.threads = static_cast<size_t>(std::max(4, options_.threads));
    hub_ = std::make_unique<ConnectionHub>(
        svr.ListenSocket(), limits, [this](httplib::Stream& stream) { impl_->Serve(stream); },
        [this](const std::string& line) { Log(line); });
    if (!hub_->Start(&why)) return fail(why);
    return port_;
}

// The order matters: the hub's callback uses impl_, so the hub is stopped and destroyed first,
// then the socket is closed, and impl_ goes last. The null checks make a repeated call do nothing.
void Server::Stop() {
    if (hub_) hub_->Stop();
    hub_.reset();
    if (impl_) impl_->CloseListenSocket();
    impl_.reset();  // the event store stays readable until the next Start
}

std::vector<StoredEvent> Server::Events(double sinceUnix) const {
    if (!store_) return {};
    auto events = store_->Query(sinceUnix);
    // rawBody is made here by encrypting recordText with the current key; it is not a copy of the
    // bytes the client sent.
    for (auto& e : events) e.rawBody = wire::Encrypt(e.recordText, options_.cipherKey);
    return events;
}

size_t Server::EventCount() const { return store_ ? store_->Count() : 0; }

std::vector<RequestRecord> Server::Requests() const {
    // The result is a copy made under the lock, so the caller can walk it while new requests are
    // being recorded.
    std::lock_guard<std::mutex> lock(mutex_);
    return {requests_.begin(), requests_.end()};
}

size_t Server::RequestCount(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    // The comparison adds 0 or 1. Recorded paths are cut to 512 bytes, so a longer path counts as
    // 0, and requests already pushed out by keepRequests are not counted.
    for (const auto& r : requests_) n += r.path == path;
    return n;
}

void Server::ClearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

std::vector<std::string> Server::LogLines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {logLines_.begin(), logLines_.end()};
}

size_t Server::OpenConnections() const { return hub_ ? hub_->OpenConnections() : 0; }

}  // namespace services
