// Shared pieces of the stand-in's tests: a temporary data folder, a record in wire order, a
// server started in-process with options a test may adjust, and a raw socket client that can
// send what no well-behaved HTTP client would (partial heads, lying lengths, other source addresses).
#pragma once
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/Server.h"
#include "tests/server/StoreFixture.h"
#include "wire/Wire.h"

namespace server_test {

namespace fs = std::filesystem;

inline const std::string kKey = "4f1c9e2ab37d5068e1f2a3b4c5d6e7f8";

inline void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A record with every field set to a distinct value, in wire order.
inline nlohmann::ordered_json Record(const std::string& olay) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (auto name : wire::TelemetryFieldNames()) doc[std::string(name)] = "v_" + std::string(name);
    doc["olay"] = olay;
    return doc;
}

// Under AddressSanitizer freed memory waits in a quarantine, so resident sizes prove nothing.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kResidentSizesMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kResidentSizesMeaningful = false;
#else
inline constexpr bool kResidentSizesMeaningful = true;
#endif
#else
inline constexpr bool kResidentSizesMeaningful = true;
#endif

// Resident memory of this process in bytes (/proc/self/statm).
inline size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// Peak resident memory of this process in bytes (VmHWM).
inline size_t PeakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

// One TCP connection to the stand-in, optionally from another loopback address.
class RawClient {
public:
    explicit RawClient(int port, const char* from = nullptr) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawClient() { Close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return connected_; }
    int Fd() const { return fd_; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // False once the peer stopped taking bytes (closed or reset).
    bool Send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // Everything until the peer closes, a reset, or timeoutMs without a byte.
    std::string ReadAll(int timeoutMs = 3000, size_t maxBytes = 64u << 20) {
        std::string out;
        char buffer[65536];
        while (out.size() < maxBytes) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) break;
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }
    // True when the peer closed (or reset) within timeoutMs, discarding what it sent.
    bool ClosedWithin(int timeoutMs) {
        char buffer[4096];
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            if (left <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) return false;
            if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// The status code of a raw answer ("HTTP/1.1 413 ..."), or 0.
inline int StatusOf(const std::string& answer) {
    if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
    return std::atoi(answer.c_str() + 9);
}

inline std::string BodyOf(const std::string& answer) {
    size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

// Short time-outs and small bounds, so hostile clients are dealt with in test time.
inline void TightenLimits(services::ServerOptions& o, int headTimeoutMs) {
    o.maxBodyBytes = 256 * 1024;
    o.limits.headTimeoutMs = headTimeoutMs;
    o.limits.readTimeoutMs = headTimeoutMs * 2 / 3;
    o.limits.bodyTimeoutMs = 1000;
    o.limits.stopGraceMs = 200;
}

// A stand-in on a temporary data folder; SetUp calls Adjust first so a test suite can tighten limits.
class StandInTest : public ::testing::Test {
protected:
    virtual void Adjust(services::ServerOptions&) {}
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("sinkhole-server-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        data_ = dir_ / "data";
        WriteFile(data_ / "adManager.txt", "{\"com.sinkhole.game\":{}}");
        WriteFile(data_ / "media" / "clip.bin", std::string("\x00\x01\x02\x03", 4));
        WriteFile(dir_ / "secret.txt", "outside");
        WriteFile(
            data_ / "geo.json",
            R"({"default":{"country":"DE","city":"Berlin","region":"Berlin","timezone":"Europe/Berlin"},)"
            R"("answers":{"85.105.1.2":{"country":"TR","city":"Besiktas","region":"Istanbul","timezone":"Europe/Istanbul"}}})");
        options_.dataDir = data_.string();
        options_.dbPath = (dir_ / "events.db").string();
        // SINKHOLE_TEST_STORE=clickhouse runs the same suite on a ClickHouse store.
        if (const char* kind = std::getenv("SINKHOLE_TEST_STORE"); kind && std::string(kind) == "clickhouse") {
            std::string error;
            options_.dbPath = StoreAddress(kind, &error);
            ASSERT_FALSE(options_.dbPath.empty()) << error;
            options_.adminTokenFile = (dir_ / "admin-token").string();  // a ClickHouse store has no folder
        }
        options_.cipherKey = kKey;
        options_.quiet = true;
        options_.keepRequests = 1000;
        options_.keepLogLines = 1000;
        Adjust(options_);
        std::string error;
        port_ = server_.Start(options_, &error);
        ASSERT_GT(port_, 0) << error;
    }
    void TearDown() override {
        server_.Stop();
        if (options_.dbPath.rfind("clickhouse://", 0) == 0) DropStore(options_.dbPath);
        fs::remove_all(dir_);
    }
    bool Logged(const std::string& text) const {
        for (const auto& line : server_.LogLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // A whole request over a fresh connection; the raw answer.
    std::string Exchange(const std::string& request, const char* from = nullptr, int timeoutMs = 3000) {
        RawClient c(port_, from);
        c.Send(request);
        return c.ReadAll(timeoutMs);
    }

    fs::path dir_, data_;
    services::ServerOptions options_;
    services::Server server_;
    int port_ = -1;
};

}  // namespace server_test
