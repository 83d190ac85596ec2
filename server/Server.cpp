// cpp-httplib server of the services stand-in. Every route goes through WithFaults so that each
// path can be made slow, failing, reset, truncated or malformed. Static files resolve inside the
// data folder only (no "..", no symlink escape).
#include "server/Server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "wire/Wire.h"

namespace services {

namespace fs = std::filesystem;

DecodedEvent DecodeEventBody(const std::string& body, const std::string& key) {
    DecodedEvent out;
    auto bytes = wire::Base64Decode(body);
    if (!bytes) {
        out.error = "body is not Base64";
        return out;
    }
    std::string text;
    try {
        text = wire::Decipher(*bytes, key);
    } catch (const std::exception& e) {
        out.error = e.what();
        return out;
    }
    nlohmann::ordered_json doc;
    try {
        doc = nlohmann::ordered_json::parse(text);
    } catch (const std::exception& e) {
        out.error = std::string("deciphered body is not JSON (wrong key?): ") + e.what();
        return out;
    }
    if (!doc.is_object()) {
        out.error = "deciphered body is not a JSON object";
        return out;
    }
    const auto& names = wire::TelemetryFieldNames();
    if (doc.size() != names.size()) {
        out.error = "record has " + std::to_string(doc.size()) + " keys, expected " +
                    std::to_string(names.size());
        return out;
    }
    size_t i = 0;
    for (auto it = doc.begin(); it != doc.end(); ++it, ++i) {
        if (it.key() != names[i]) {
            out.error = "key " + std::to_string(i + 1) + " is \"" + it.key() + "\", expected \"" +
                        std::string(names[i]) + "\"";
            out.fields.clear();
            return out;
        }
        if (!it.value().is_string()) {
            out.error = "value of \"" + it.key() + "\" is not a string";
            out.fields.clear();
            return out;
        }
        out.fields.emplace_back(it.key(), it.value().get<std::string>());
    }
    out.ok = true;
    return out;
}

namespace {

double NowUnix() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool IsLoopback(const std::string& addr) {
    return addr.rfind("127.", 0) == 0 || addr == "::1" || addr == "::ffff:127.0.0.1";
}

std::string ContentType(const fs::path& path) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".txt", "text/plain; charset=utf-8"}, {".json", "application/json"},
        {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
        {".gif", "image/gif"}, {".mp4", "video/mp4"}, {".html", "text/html; charset=utf-8"}};
    std::string ext = path.extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [e, type] : kTypes)
        if (ext == e) return type;
    return "application/octet-stream";
}

std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Finds the accepted socket of a request by its two ends and aborts it with a reset. Connecting
// a TCP socket to AF_UNSPEC disconnects it (RST) without closing the descriptor, which httplib
// still owns and closes itself.
bool ResetConnection(int localPort, const std::string& remoteAddr, int remotePort) {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return false;
    bool done = false;
    while (dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        long fd = std::strtol(entry->d_name, &end, 10);
        if (!end || *end != '\0' || fd < 0 || fd == ::dirfd(dir)) continue;
        sockaddr_storage local{}, peer{};
        socklen_t ll = sizeof local, pl = sizeof peer;
        if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
        if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
        char host[INET6_ADDRSTRLEN] = {0};
        int lport = 0, pport = 0;
        if (local.ss_family == AF_INET) {
            lport = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
            auto* p = reinterpret_cast<sockaddr_in*>(&peer);
            pport = ntohs(p->sin_port);
            ::inet_ntop(AF_INET, &p->sin_addr, host, sizeof host);
        } else if (local.ss_family == AF_INET6) {
            lport = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
            auto* p = reinterpret_cast<sockaddr_in6*>(&peer);
            pport = ntohs(p->sin6_port);
            ::inet_ntop(AF_INET6, &p->sin6_addr, host, sizeof host);
        } else {
            continue;
        }
        if (lport != localPort || pport != remotePort || remoteAddr != host) continue;
        linger lin{1, 0};
        ::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_LINGER, &lin, sizeof lin);
        sockaddr unspec{};
        unspec.sa_family = AF_UNSPEC;
        ::connect(static_cast<int>(fd), &unspec, sizeof unspec);
        done = true;
        break;
    }
    ::closedir(dir);
    return done;
}

const char kMalformedBody[] = "{\"malformed\": [1, 2,\xff\xfe <not json, not an image>";

}  // namespace

// httplib keeps its listen backlog at a compile-time 5; the socket is reachable from a subclass,
// and listen() on a listening socket only changes its backlog.
class Server::Impl : public httplib::Server {
public:
    void RaiseBacklog(int backlog) { ::listen(svr_sock_, backlog); }
};

Server::Server() = default;

Server::~Server() { Stop(); }

void Server::Log(const std::string& line) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        logLines_.push_back(line);
    }
    if (!options_.quiet) std::cerr << "sinkhole-services: " << line << std::endl;
    if (options_.log) options_.log(line);
}

bool Server::Running() const { return impl_ && impl_->is_running(); }

std::string Server::BaseUrl() const {
    std::string host = options_.listen == "0.0.0.0" ? "127.0.0.1" : options_.listen;
    return "http://" + host + ":" + std::to_string(port_);
}

int Server::Start(ServerOptions options) {
    Stop();
    options_ = std::move(options);
    lastError_.clear();
    auto fail = [&](const std::string& why) {
        lastError_ = why;
        Log("cannot start: " + why);
        impl_.reset();
        store_.reset();
        return -1;
    };
    if (options_.cipherKey.empty()) return fail("no cipher key");
    std::error_code ec;
    fs::path data = fs::weakly_canonical(options_.dataDir.empty() ? "." : options_.dataDir, ec);
    if (ec || !fs::is_directory(data)) return fail("data folder " + options_.dataDir + " is missing");
    std::string dbError;
    store_ = EventStore::Open(options_.dbPath.empty() ? ":memory:" : options_.dbPath, &dbError);
    if (!store_) return fail(dbError);
    faults_.WatchFile((data / "faults.json").string());

    // A client that hangs up mid-answer must not kill the process.
    ::signal(SIGPIPE, SIG_IGN);

    impl_ = std::make_unique<Impl>();
    auto& svr = *impl_;
    const int threads = std::max(4, options_.threads);
    svr.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    svr.set_keep_alive_max_count(1);
    svr.set_payload_max_length(8u << 20);

    svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        RequestRecord r{req.method, req.path, {}, req.remote_addr,
                        req.get_header_value("Content-Type"), req.get_header_value("User-Agent")};
        for (const auto& [name, value] : req.params)
            r.query += (r.query.empty() ? "" : "&") + name + "=" + value;
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(r));
        return httplib::Server::HandlerResponse::Unhandled;
    });

    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    auto withFaults = [this](Handler handler) {
        return [this, handler](const httplib::Request& req, httplib::Response& res) {
            std::optional<Fault> fault = faults_.Take(req.path);
            if (fault && fault->delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
            if (fault && fault->reset) {
                if (!ResetConnection(port_, req.remote_addr, req.remote_port))
                    Log("fault: could not find the connection of " + req.path + " to reset");
                res.status = 500;
                return;
            }
            if (fault && fault->status) {
                res.status = fault->status;
                res.set_content("injected fault " + std::to_string(fault->status) + "\n", "text/plain");
                return;
            }
            handler(req, res);
            if (fault && fault->malformed) {
                res.status = 200;
                res.set_content(std::string(kMalformedBody, sizeof kMalformedBody - 1),
                                "application/octet-stream");
            }
            if (fault && fault->truncate) {
                auto body = std::make_shared<std::string>(std::move(res.body));
                res.body.clear();
                std::string type = res.get_header_value("Content-Type");
                const size_t half = body->size() / 2;
                res.set_content_provider(
                    std::max<size_t>(body->size(), 2), type.empty() ? "application/octet-stream" : type,
                    [body, half](size_t offset, size_t, httplib::DataSink& sink) {
                        if (offset < half) {
                            sink.write(body->data() + offset, half - offset);
                            return true;
                        }
                        return false;  // the rest never comes; httplib drops the connection
                    });
            }
        };
    };

    svr.Post("/stat.php", withFaults([this](const httplib::Request& req, httplib::Response& res) {
        DecodedEvent event = DecodeEventBody(req.body, options_.cipherKey);
        if (!event.ok) {
            Log("stat.php: rejected " + std::to_string(req.body.size()) + "-byte body from " +
                req.remote_addr + ": " + event.error);
            res.status = 400;
            res.set_content("rejected: " + event.error + "\n", "text/plain; charset=utf-8");
            return;
        }
        std::string error;
        long long id = store_->Insert(NowUnix(), req.remote_addr, req.body, event.fields, &error);
        if (id < 0) {
            Log("stat.php: cannot store event: " + error);
            res.status = 500;
            res.set_content("not stored\n", "text/plain");
            return;
        }
        std::string olay;
        for (const auto& [k, v] : event.fields)
            if (k == "olay") olay = v;
        Log("stat.php: event " + std::to_string(id) + " stored, olay \"" + olay + "\"");
        res.set_content("OK", "text/plain; charset=utf-8");
    }));

    svr.Get("/ip", withFaults([this, data](const httplib::Request& req, httplib::Response& res) {
        std::string address = req.remote_addr;
        // geo.json may pretend a public address so that a local run looks like a real device.
        if (auto text = ReadFile(data / "geo.json")) {
            auto doc = nlohmann::json::parse(*text, nullptr, false);
            if (doc.is_object() && doc.contains("echoAddress") && doc["echoAddress"].is_string())
                address = doc["echoAddress"].get<std::string>();
        }
        if (req.get_param_value("format") == "json")
            res.set_content(nlohmann::json{{"ip", address}}.dump(), "application/json");
        else
            res.set_content(address, "text/plain");
    }));

    svr.Get(R"(/geo/([^/]+)/json)", withFaults([this, data](const httplib::Request& req, httplib::Response& res) {
        const std::string address = req.matches[1];
        nlohmann::json answer = {{"country", "TR"}, {"city", "Istanbul"}, {"region", "Istanbul"},
                                 {"timezone", "Europe/Istanbul"}};
        if (auto text = ReadFile(data / "geo.json")) {
            auto doc = nlohmann::json::parse(*text, nullptr, false);
            if (!doc.is_object()) {
                Log("geo: geo.json in the data folder is not a JSON object; using the built-in answer");
            } else if (doc.contains("answers") && doc["answers"].is_object() &&
                       doc["answers"].contains(address)) {
                answer = doc["answers"][address];
            } else if (doc.contains("default")) {
                answer = doc["default"];
            }
        }
        if (answer.is_object()) answer["ip"] = address;
        res.set_content(answer.dump(), "application/json; charset=utf-8");
    }));

    auto adminOnly = [this](const httplib::Request& req, httplib::Response& res) {
        if (IsLoopback(req.remote_addr)) return true;
        Log("admin: refused " + req.path + " from " + req.remote_addr);
        res.status = 403;
        res.set_content("forbidden\n", "text/plain");
        return false;
    };
    svr.Get("/_faults", [this, adminOnly](const httplib::Request& req, httplib::Response& res) {
        if (adminOnly(req, res)) res.set_content(faults_.ToJson(), "application/json");
    });
    svr.Post("/_faults", [this, adminOnly](const httplib::Request& req, httplib::Response& res) {
        if (!adminOnly(req, res)) return;
        std::string error;
        if (!faults_.ApplyJson(req.body, &error)) {
            Log("admin: bad faults: " + error);
            res.status = 400;
            res.set_content(error + "\n", "text/plain");
            return;
        }
        res.set_content(faults_.ToJson(), "application/json");
    });
    svr.Delete("/_faults", [this, adminOnly](const httplib::Request& req, httplib::Response& res) {
        if (!adminOnly(req, res)) return;
        faults_.ClearAll();
        res.set_content("{}", "application/json");
    });
    svr.Get("/_events", [this, adminOnly](const httplib::Request& req, httplib::Response& res) {
        if (!adminOnly(req, res)) return;
        double since = 0;
        try {
            if (req.has_param("since")) since = std::stod(req.get_param_value("since"));
        } catch (...) {
        }
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& e : store_->Query(since))
            list.push_back({{"id", e.id}, {"received", e.receivedText}, {"remote", e.remoteAddr},
                            {"fields", nlohmann::ordered_json::parse(e.fieldsJson, nullptr, false)}});
        res.set_content(list.dump(), "application/json; charset=utf-8");
    });

    ads_.Install(svr, data.string(), withFaults, adminOnly, [this](const std::string& l) { Log(l); });

    svr.Get(".*", withFaults([this, data](const httplib::Request& req, httplib::Response& res) {
        // Resolve segment by segment so that no "..", "." or empty trick leaves the folder.
        fs::path target = data;
        std::stringstream parts(req.path);
        std::string part;
        bool bad = false;
        while (std::getline(parts, part, '/')) {
            if (part.empty()) continue;
            if (part == "." || part == ".." || part.find('\\') != std::string::npos ||
                part.find('\0') != std::string::npos)
                bad = true;
            target /= part;
        }
        std::error_code ec;
        fs::path real = fs::weakly_canonical(target, ec);
        auto rel = real.lexically_relative(data);
        if (bad || ec || rel.empty() || *rel.begin() == ".." || !fs::is_regular_file(real)) {
            if (bad) Log("static: refused path " + req.path);
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        auto content = ReadFile(real);
        if (!content) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        res.set_content(std::move(*content), ContentType(real));
    }));

    if (options_.port == 0) {
        port_ = svr.bind_to_any_port(options_.listen);
        if (port_ <= 0) return fail("cannot bind " + options_.listen);
    } else {
        if (!svr.bind_to_port(options_.listen, options_.port))
            return fail("cannot bind " + options_.listen + ":" + std::to_string(options_.port));
        port_ = options_.port;
    }
    svr.RaiseBacklog(1024);
    thread_ = std::thread([this] { impl_->listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so Start returns only once it does.
    for (int i = 0; i < 5000 && !impl_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

void Server::Stop() {
    if (impl_) impl_->stop();
    if (thread_.joinable()) thread_.join();
    impl_.reset();  // the event store stays readable until the next Start
}

std::vector<StoredEvent> Server::Events(double sinceUnix) const {
    return store_ ? store_->Query(sinceUnix) : std::vector<StoredEvent>{};
}

size_t Server::EventCount() const { return store_ ? store_->Count() : 0; }

std::vector<RequestRecord> Server::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

size_t Server::RequestCount(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto& r : requests_) n += r.path == path;
    return n;
}

void Server::ClearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

std::vector<std::string> Server::LogLines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return logLines_;
}

}  // namespace services
