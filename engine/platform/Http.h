// HTTP client on libcurl's multi interface for a single-threaded frame loop. Requests start in
// the background; Poll(), called once per frame, admits a bounded number of queued transfers,
// advances all of them without waiting, and runs completion callbacks on the caller's thread.
// Not thread-safe: one Http belongs to one thread. HTTPS always verifies certificates.
// Redirects are followed only on the same scheme, host and port. Failures are not logged here:
// the result carries status and text, and the caller, which knows what the request was for,
// writes the one log line.
#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/Image.h"

namespace engine {

class Logger;
class Settings;

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
// Headers a sender keeps and hands to every request it makes, instead of a copy per request.
using SharedHttpHeaders = std::shared_ptr<const HttpHeaders>;

struct HttpResult {
    enum class Status {
        InProgress,       // not finished yet
        Success,          // an answer with a status below 400
        ConnectionError,  // no complete answer: refused, reset, timed out, truncated, TLS failure
        ProtocolError,    // an answer with status >= 400; code and body hold it
        DataError,        // the answer arrived but could not be used (image decode, file write)
    };
    Status status = Status::InProgress;
    long code = 0;               // HTTP status of the final answer; 0 when none arrived
    std::string body;            // the answer body (empty for GetFile)
    std::string error;           // empty on success, else a readable reason
    std::optional<Image> image;  // GetTexture on success
    std::string filePath;        // GetFile: the target path (the file exists only on success)

    bool Ok() const { return status == Status::Success; }
    bool Failed() const { return status != Status::Success && status != Status::InProgress; }
};
const char* HttpStatusName(HttpResult::Status status);

using HttpCallback = std::function<void(const HttpResult&)>;

struct HttpOptions {
    double connectTimeoutSeconds = 15;
    double timeoutSeconds = 60;             // whole transfer
    std::string caFile;                     // extra CA bundle for HTTPS; empty: the system's
    size_t maxAdmitPerPoll = 32;            // new transfers started by one Poll
    size_t maxActive = 256;                 // transfers running at once; the rest wait in a queue
    size_t maxBodyBytes = 64u << 20;        // in-memory answers larger than this fail
    size_t maxTotalBodyBytes = 128u << 20;  // all in-memory answers still arriving, together
    size_t maxFileBytes = 256u << 20;       // GetFile downloads: by the announced length and as they stream
    std::string userAgent = "sinkhole";

    // httpConnectTimeout, httpTimeout (seconds), httpCaFile, httpMaxAdmitPerPoll, httpMaxActive.
    static HttpOptions FromSettings(const Settings& settings);
};

class HttpRequest {
public:
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    bool Done() const { return result_.status != HttpResult::Status::InProgress; }
    const HttpResult& Result() const { return result_; }
    const std::string& Url() const { return url_; }
    const std::string& Method() const { return method_; }

    struct Transfer;  // the curl side of a running request; defined in Http.cpp

private:
    friend class Http;
    struct Key {  // only Http makes requests; the key lets it use make_shared (one allocation)
        explicit Key() = default;
    };

public:
    explicit HttpRequest(Key);

private:
    enum class Kind { Text, Texture, File };
    std::string method_;
    std::string url_;
    Kind kind_ = Kind::Text;
    SharedHttpHeaders headers_;  // null for none
    std::string postBody_;
    size_t maxBody_ = 0;  // 0: the Http's bound
    HttpCallback callback_;
    HttpResult result_;
    std::unique_ptr<Transfer> transfer_;  // only while admitted
};

class Http {
public:
    explicit Http(Logger& log, HttpOptions options = {});
    ~Http();  // cancels what is still running; no callbacks run
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    // Each returns at once; the request is queued and starts in a later Poll(). The callback (may
    // be empty) runs inside Poll() when the request is done. Keeping the returned pointer is
    // optional: a dropped request still completes and calls back.
    // maxBodyBytes (0: the options' bound) is a tighter bound for an answer known to be small.
    std::shared_ptr<HttpRequest> Get(const std::string& url, HttpCallback callback = {}, HttpHeaders headers = {},
                                     size_t maxBodyBytes = 0);
    // The body is decoded into result.image; an undecodable body is a DataError with the reason.
    std::shared_ptr<HttpRequest> GetTexture(const std::string& url, HttpCallback callback = {});
    // The body is streamed to a temporary file beside `path` and renamed onto it only on success;
    // on any failure `path` is left as it was.
    std::shared_ptr<HttpRequest> GetFile(const std::string& url, const std::string& path, HttpCallback callback = {});
    std::shared_ptr<HttpRequest> Post(const std::string& url, std::string body, HttpHeaders headers = {},
                                      HttpCallback callback = {});
    // The same with headers shared between requests (a sender posting many times).
    std::shared_ptr<HttpRequest> Post(const std::string& url, std::string body, SharedHttpHeaders headers,
                                      HttpCallback callback = {});

    // Admits up to maxAdmitPerPoll queued requests, advances transfers without blocking, then
    // delivers completions. Callbacks may start new requests (they start in the next Poll).
    void Poll();
    // Requests started and not yet delivered (queued + running).
    size_t InFlight() const { return queue_.size() + active_.size(); }
    size_t Queued() const { return queue_.size(); }
    size_t Active() const { return active_.size(); }
    // Ends every queued and running request as a ConnectionError "cancelled"; no callbacks run.
    void CancelAll();

    // Blocks up to maxMs until some transfer has activity. For tools and tests only: a frame
    // never calls it.
    void WaitForActivity(int maxMs);

    struct Stats {
        size_t admittedLastPoll = 0;
        size_t mostAdmittedInOnePoll = 0;
        size_t mostActive = 0;
        size_t completed = 0;
    };
    const Stats& stats() const { return stats_; }
    const HttpOptions& options() const { return options_; }

private:
    std::shared_ptr<HttpRequest> Enqueue(std::shared_ptr<HttpRequest> request);
    bool Admit(const std::shared_ptr<HttpRequest>& request);
    void Finish(HttpRequest& request, int curlCode);
    void Release(HttpRequest& request);

    Logger& log_;
    HttpOptions options_;
    void* multi_ = nullptr;  // CURLM*, kept out of this header
    std::deque<std::shared_ptr<HttpRequest>> queue_;
    std::map<void*, std::shared_ptr<HttpRequest>> active_;  // by CURL* easy handle
    std::vector<std::shared_ptr<HttpRequest>> finished_;
    Stats stats_;
    size_t bytesInMemory_ = 0;  // bodies of the transfers still arriving
    unsigned long fileCounter_ = 0;
};

}  // namespace engine
