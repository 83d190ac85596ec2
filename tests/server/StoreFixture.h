// Event stores for tests: a fresh SQLite file, or a fresh database on a ClickHouse server that
// the test executable starts once (free loopback ports, data in a temporary folder) and stops at
// exit. ClickHouseServer also runs the extra servers of the sharded tests.
#pragma once
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "tests/support/LoopbackPort.h"

namespace server_test {

namespace fs = std::filesystem;
namespace store_files {
// The temporary stream closes at the end of the statement, so the text is on disk before a server
// is started to read it.
inline void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
}  // namespace store_files

inline const char kClickHouseServer[] = "/usr/sbin/clickhouse-server";

// Owns one server process and its folder. Start writes the configuration, forks and waits for an
// answer over HTTP; Stop kills the process and deletes the folder, and the destructor calls it
// too.
class ClickHouseServer {
public:
    // remoteServers: the <remote_servers> body of the config (clusters for Distributed tables).
    // Ports 0: free ones are picked (a cluster's config names its servers' ports before they start).
    bool Start(const std::string& remoteServers = {}, std::string* error = nullptr, int httpPort = 0, int tcpPort = 0) {
        // The process id separates test executables running at the same time, and the counter
        // separates servers within one. An id can come round again, so leftovers under the same
        // name are removed first.
        dir_ = fs::temp_directory_path() /
               ("sinkhole-clickhouse-" + std::to_string(::getpid()) + "-" + std::to_string(Counter()++));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data");
        httpPort_ = httpPort ? httpPort : testing_support::UnusedLoopbackPort();
        tcpPort_ = tcpPort ? tcpPort : testing_support::UnusedLoopbackPort();
        const std::string d = dir_.string();
        store_files::Write(
            dir_ / "config.xml",
            "<?xml version=\"1.0\"?><yandex><logger><level>warning</level><console>1</console></logger>"
            "<listen_host>127.0.0.1</listen_host><http_port>" +
                std::to_string(httpPort_) + "</http_port><tcp_port>" + std::to_string(tcpPort_) + "</tcp_port><path>" +
                d + "/data/</path><tmp_path>" + d + "/tmp/</tmp_path><format_schema_path>" + d +
                "/schema/</format_schema_path><mark_cache_size>67108864</mark_cache_size>"
                "<max_concurrent_queries>200</max_concurrent_queries><users_config>users.xml</users_config>"
                "<default_profile>default</default_profile><default_database>default</default_database>"
                "<remote_servers>" +
                remoteServers + "</remote_servers></yandex>");
        store_files::Write(
            dir_ / "users.xml",
            "<?xml version=\"1.0\"?><yandex><profiles><default><max_memory_usage>2000000000"
            "</max_memory_usage></default></profiles><users><default><password></password><networks>"
            "<ip>127.0.0.1</ip></networks><profile>default</profile><quota>default</quota></default></users>"
            "<quotas><default></default></quotas></yandex>");
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string log = d + "/server.log", config = "--config-file=" + d + "/config.xml";
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that was killed
            // Standard error is pointed at the same open file, so both streams end up in
            // server.log.
            if (FILE* f = std::freopen(log.c_str(), "w", stdout)) ::dup2(::fileno(f), 2);
            ::chdir(d.c_str());
            ::execl(kClickHouseServer, kClickHouseServer, config.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        httplib::Client client("127.0.0.1", httpPort_);
        client.set_connection_timeout(1);
        // Up to 300 tries with 50 ms between them, so about 15 seconds of waiting plus the time
        // the requests take.
        for (int i = 0; i < 300; ++i) {
            if (auto res = client.Get("/ping"); res && res->status == 200) return true;
            int status = 0;
            // Without blocking, this notices a child that has already ended, for example with 127
            // because the program could not be run, and saves the remaining tries.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (error) *error = "clickhouse-server did not answer; see " + d + "/server.log";
        Stop();
        return false;
    }
    void Stop() {
        // The check matters: kill with -1 would signal every process this user may signal. Waiting
        // for the end before the folder goes means the server can no longer write into it.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        // Resetting both members makes a second call do nothing, as when the destructor follows an
        // explicit Stop.
        pid_ = -1;
        if (!dir_.empty()) fs::remove_all(dir_);
        dir_.clear();
    }
    ~ClickHouseServer() { Stop(); }
    int HttpPort() const { return httpPort_; }
    int TcpPort() const { return tcpPort_; }
    // Runs one statement; the answer body, or "" with *ok false.
    std::string Sql(const std::string& sql, bool* ok = nullptr) const {
        // A client per call keeps no state between statements, so the method can be const.
        httplib::Client client("127.0.0.1", httpPort_);
        auto res = client.Post("/", sql, "text/plain");
        if (ok) *ok = res && res->status == 200;
        // A statement the server rejects still returns the body, which carries its error text; the
        // result is empty without a reply. Callers tell success by *ok.
        return res ? res->body : std::string();
    }

private:
    // One count for the whole executable, though this is a header. It is a plain int, so servers
    // are to be started from one thread at a time.
    static int& Counter() {
        static int n = 0;
        return n;
    }
    fs::path dir_;
    pid_t pid_ = -1;
    int httpPort_ = 0, tcpPort_ = 0;
};

inline bool ClickHouseInstalled() { return ::access(kClickHouseServer, X_OK) == 0; }

// The one server of this executable, started on first use.
inline ClickHouseServer* SharedClickHouse(std::string* error) {
    // Being static, it is destroyed at normal exit, and that stops the server.
    static std::unique_ptr<ClickHouseServer> server;
    static std::string why;
    // A failed start leaves its reason in why, so later calls return that reason at once instead
    // of waiting out another start.
    if (!server && why.empty()) {
        auto s = std::make_unique<ClickHouseServer>();
        if (s->Start({}, &why)) server = std::move(s);
    }
    if (!server && error) *error = why;
    return server.get();
}

// Both kinds are listed even where ClickHouse is absent; StoreAddress then gives the reason and
// the test can skip.
inline std::vector<const char*> StoreKinds() { return {"sqlite", "clickhouse"}; }

// A store nobody used yet; "" with *error when this kind cannot run here.
inline std::string StoreAddress(const std::string& kind, std::string* error) {
    static int n = 0;
    // Only a name is made here, such as sinkhole_test_4242_0; neither the file nor the database is
    // created.
    const std::string name = "sinkhole_test_" + std::to_string(::getpid()) + "_" + std::to_string(n++);
    if (kind == "sqlite") return (fs::temp_directory_path() / (name + ".db")).string();
    if (!ClickHouseInstalled()) {
        *error = "clickhouse-server is not installed (./run installs it)";
        return {};
    }
    ClickHouseServer* server = SharedClickHouse(error);
    if (!server) return {};
    return "clickhouse://127.0.0.1:" + std::to_string(server->HttpPort()) + "/" + name;
}

inline void DropStore(const std::string& where) {
    // A skipped test has no address, yet its TearDown still runs and comes here.
    if (where.empty()) return;
    const std::string prefix = "clickhouse://";
    if (where.rfind(prefix, 0) != 0) {
        // SQLite may leave a write-ahead log and a shared-memory file beside the database.
        // Removing a file that does not exist is no error.
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(where + suffix);
        return;
    }
    // The database name is what follows the last slash: an address ending in /sinkhole_test_4242_1
    // drops sinkhole_test_4242_1.
    if (ClickHouseServer* server = SharedClickHouse(nullptr))
        server->Sql("DROP DATABASE IF EXISTS " + where.substr(where.rfind('/') + 1));
}

}  // namespace server_test
