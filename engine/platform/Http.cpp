// libcurl multi-interface client polled from the frame loop. Transfers get their easy handle only
// when admitted, so a long queue costs memory for the request text and nothing else.
// Redirects are followed (http and https only); no cookies, no proxies beyond curl's environment.
#include "engine/platform/Http.h"

#include <curl/curl.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/platform/Logger.h"
#include "engine/platform/Settings.h"

namespace engine {

// Runs queued HTTP requests as curl transfers that advance only while Poll runs. Get and Post just
// fill in a request and queue it; Poll later has Admit build its Transfer and curl handle, curl
// then feeds WriteHeader and WriteBody, and Finish settles the result before Release frees the
// curl side. Completion callbacks come last. The transfers share one count of in-memory answer
// bytes, and each Transfer gives its share back in its destructor. WriteHeader and WriteBody abort
// a transfer by returning 0 and leave a flag from which Finish picks the error text.
const char* HttpStatusName(HttpResult::Status status) {
    switch (status) {
        case HttpResult::Status::InProgress: return "InProgress";
        case HttpResult::Status::Success: return "Success";
        case HttpResult::Status::ConnectionError: return "ConnectionError";
        case HttpResult::Status::ProtocolError: return "ProtocolError";
        case HttpResult::Status::DataError: return "DataError";
    }
    return "?";
}

// Keys missing from the settings fall back to the defaults in HttpOptions, passed along here as
// each fallback. The byte bounds and the user agent are not read from settings at all.
HttpOptions HttpOptions::FromSettings(const Settings& settings) {
    HttpOptions o;
    // A day is far past any sensible transfer; zero or less would mean no limit or an error.
    constexpr double kMaxTimeout = 86400;
    // Admit truncates to whole milliseconds, so 0.001 is the smallest value that does not become
    // 0. The upper end gives 86,400,000 ms, which still fits a 32-bit long.
    o.connectTimeoutSeconds = settings.GetDouble("httpConnectTimeout", o.connectTimeoutSeconds, 0.001, kMaxTimeout);
    o.timeoutSeconds = settings.GetDouble("httpTimeout", o.timeoutSeconds, 0.001, kMaxTimeout);
    o.caFile = settings.GetString("httpCaFile", o.caFile);
    o.maxAdmitPerPoll = static_cast<size_t>(
        settings.GetDouble("httpMaxAdmitPerPoll", static_cast<double>(o.maxAdmitPerPoll), 1, 100000));
    o.maxActive = static_cast<size_t>(settings.GetDouble("httpMaxActive", static_cast<double>(o.maxActive), 1, 100000));
    return o;
}

struct HttpRequest::Transfer {
    CURL* easy = nullptr;
    // curl keeps this pointer without copying the list, so the list must outlive the easy handle.
    // Release cleans up the handle first for that reason.
    curl_slist* headerList = nullptr;
    FILE* file = nullptr;
    std::string tempPath;
    std::string filePath;
    std::string statusLine;
    size_t maxBody = 0;
    size_t maxFile = 0, written = 0;
    size_t* totalInMemory = nullptr;  // the Http's count over every transfer
    // counted is exactly what this transfer has added to *totalInMemory, reservations included, so
    // the destructor can take back the same amount.
    size_t maxTotal = 0, counted = 0;
    size_t reservedLeft = 0;  // of an announced length already counted in *totalInMemory
    std::string origin;       // scheme://host:port of the request; redirects must stay on it
    bool inRedirect = false;
    bool tooLarge = false, totalTooLarge = false, crossRedirect = false;
    bool writeFailed = false;
    // curl writes here for as long as the easy handle lives. The Transfer sits on the heap, so the
    // address holds when its unique_ptr moves into the request.
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    std::string* body = nullptr;

    // Cleans up after every outcome, including an Admit that fails halfway. It does not touch the
    // easy handle: whoever ends the transfer must clean that up first. A tempPath that is still
    // set means the file was never renamed, so it is removed.
    ~Transfer() {
        if (totalInMemory) *totalInMemory -= counted;
        if (headerList) curl_slist_free_all(headerList);
        if (file) std::fclose(file);
        if (!tempPath.empty()) std::remove(tempPath.c_str());
    }
};

HttpRequest::HttpRequest(Key) {}
HttpRequest::~HttpRequest() = default;

namespace {

// An empty list becomes null, which is how Admit knows there is nothing to add.
SharedHttpHeaders Share(HttpHeaders headers) {
    if (headers.empty()) return nullptr;
    return std::make_shared<const HttpHeaders>(std::move(headers));
}

// curl's global setup is per process, while several Http objects may exist, even on different
// threads; call_once lets the first constructor do it and makes the others wait.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// "scheme://host:port" of an absolute http(s) address, lower case, the default port written out;
// empty when it is not one.
std::string OriginOf(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    std::string name = url.substr(0, scheme);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name != "http" && name != "https") return {};
    const size_t start = scheme + 3;
    // With no path, query or fragment, find_first_of gives npos; the length is then huge and
    // substr clamps it to the end of the string.
    std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
    // User info goes first, since its own colon would otherwise be taken for the one before a
    // port.
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    for (char& c : authority) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The colons inside a bracketed IPv6 host are not port separators. Only a colon after the
    // closing bracket counts; otherwise the default port is appended.
    const size_t close = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    if (colon == std::string::npos || (close != std::string::npos && colon < close))
        authority += name == "https" ? ":443" : ":80";
    return name + "://" + authority;
}

// A Location stays on the origin when it is relative to it or names the same one.
bool RedirectStaysOn(const std::string& origin, const std::string& location) {
    if (location.empty()) return false;
    if (location.rfind("//", 0) == 0) return false;  // another host, this scheme
    // Without "://" a colon may still end a scheme, as in "mailto:x", which is refused. In "/a:b"
    // the slash at 0 comes before the colon at 2, so the colon belongs to the path and the target
    // is relative.
    if (location.find("://") == std::string::npos)
        return location.find(':') == std::string::npos || location.find('/') < location.find(':');
    // OriginOf returns an empty string for anything it cannot use, so two unusable addresses would
    // compare equal without the check on origin.
    return !origin.empty() && OriginOf(location) == origin;
}

// curl's body callback: any return value other than n makes curl abort the transfer. Each bound is
// tested before the bytes are stored, so neither file nor body grows past its limit.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HttpRequest::Transfer*>(user);
    size_t n = size * count;
    if (t->file) {
        if (t->written + n > t->maxFile) {
            t->tooLarge = true;
            return 0;
        }
        t->written += n;
        if (std::fwrite(data, 1, n, t->file) != n) {
            t->writeFailed = true;
            return 0;
        }
        return n;
    }
    if (t->body->size() + n > t->maxBody) {
        t->tooLarge = true;
        return 0;  // aborts the transfer with CURLE_WRITE_ERROR
    }
    // Bytes already reserved from Content-Length must not be counted twice. With 100 reserved and
    // a chunk of 150, 100 come out of the reserve and only 50 are added to the shared count.
    // Without an announced length the reserve is 0 and the whole chunk is added.
    const size_t fromReserve = std::min(n, t->reservedLeft);
    t->reservedLeft -= fromReserve;
    const size_t extra = n - fromReserve;
    if (*t->totalInMemory + extra > t->maxTotal) {
        t->totalTooLarge = true;
        return 0;
    }
    *t->totalInMemory += extra;
    t->counted += extra;
    t->body->append(data, n);
    return n;
}

// curl calls this once per header line, for every answer in a redirect chain. The data has no
// terminating zero, hence the length checks and the copies into strings.
size_t WriteHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HttpRequest::Transfer*>(user);
    size_t n = size * count;
    if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
        std::string line(data, n);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        t->statusLine = line;  // the last one wins, so redirects report the final answer
        t->inRedirect = line.size() >= 12 && line[9] == '3';
    } else if (t->inRedirect && n > 9 && strncasecmp(data, "location:", 9) == 0) {
        std::string target(data + 9, n - 9);
        const size_t from = target.find_first_not_of(" \t");
        const size_t to = target.find_last_not_of(" \t\r\n");
        target = from == std::string::npos ? "" : target.substr(from, to - from + 1);
        if (!RedirectStaysOn(t->origin, target)) {
            t->crossRedirect = true;
            return 0;  // aborts before curl follows it
        }
    } else if (!t->inRedirect && !t->file && n > 15 && strncasecmp(data, "content-length:", 15) == 0) {
        // An announced in-memory answer takes its share of the common bound at once, so several
        // large ones arriving side by side are not all cut off halfway.
        const unsigned long long length = std::strtoull(std::string(data + 15, n - 15).c_str(), nullptr, 10);
        // This test must precede the sum below. strtoull gives its maximum for a number that
        // overflows, which stops here; added to the shared count it could wrap round and pass.
        // Text that is not a number gives 0 and reserves nothing.
        if (length > t->maxBody) {
            t->tooLarge = true;
            return 0;
        }
        // With the default 128 MiB for all answers, two announcing 50 MiB each are accepted; a
        // third would bring the sum to 150 MiB and is refused before its body arrives.
        if (*t->totalInMemory + length > t->maxTotal) {
            t->totalTooLarge = true;
            return 0;
        }
        *t->totalInMemory += length;
        // Counted in full now, so the destructor returns the whole reservation even if the body is
        // cut short.
        t->counted += length;
        t->reservedLeft = length;
    }
    return n;
}

}  // namespace

using Transfer = HttpRequest::Transfer;

Http::Http(Logger& log, HttpOptions options) : log_(log), options_(std::move(options)) {
    GlobalInit();
    multi_ = curl_multi_init();
    // A bound of 0 would keep Poll's admission loop from ever starting a request.
    if (options_.maxAdmitPerPoll == 0) options_.maxAdmitPerPoll = 1;
    if (options_.maxActive == 0) options_.maxActive = 1;
}

Http::~Http() {
    // Must come first: the easy handles have to leave the multi handle before it is cleaned up.
    // Callers may also hold requests longer than this object, and a Transfer left in one would
    // later subtract from a bytesInMemory_ that is gone.
    CancelAll();
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

std::shared_ptr<HttpRequest> Http::Get(const std::string& url, HttpCallback callback, HttpHeaders headers,
                                       size_t maxBodyBytes) {
    auto r = std::make_shared<HttpRequest>(HttpRequest::Key{});
    r->method_ = "GET";
    r->url_ = url;
    r->maxBody_ = maxBodyBytes;
    r->headers_ = Share(std::move(headers));
    r->callback_ = std::move(callback);
    return Enqueue(std::move(r));
}

std::shared_ptr<HttpRequest> Http::GetTexture(const std::string& url, HttpCallback callback) {
    auto r = Get(url, std::move(callback));
    // Setting the kind after Get has queued the request is in time, because Admit and Finish read
    // it only inside a later Poll.
    r->kind_ = HttpRequest::Kind::Texture;
    return r;
}

std::shared_ptr<HttpRequest> Http::GetFile(const std::string& url, const std::string& path, HttpCallback callback) {
    auto r = Get(url, std::move(callback));
    r->kind_ = HttpRequest::Kind::File;
    r->result_.filePath = path;
    return r;
}

std::shared_ptr<HttpRequest> Http::Post(const std::string& url, std::string body, HttpHeaders headers,
                                        HttpCallback callback) {
    return Post(url, std::move(body), Share(std::move(headers)), std::move(callback));
}

std::shared_ptr<HttpRequest> Http::Post(const std::string& url, std::string body, SharedHttpHeaders headers,
                                        HttpCallback callback) {
    auto r = std::make_shared<HttpRequest>(HttpRequest::Key{});
    r->method_ = "POST";
    r->url_ = url;
    r->postBody_ = std::move(body);
    r->headers_ = std::move(headers);
    r->callback_ = std::move(callback);
    return Enqueue(std::move(r));
}

std::shared_ptr<HttpRequest> Http::Enqueue(std::shared_ptr<HttpRequest> request) {
    queue_.push_back(request);
    return request;
}

// Builds the curl side of one request. On failure it sets status and error and returns false with
// transfer_ still empty; Poll then delivers the request like any other completion. On success the
// request owns the Transfer and active_ holds the request.
bool Http::Admit(const std::shared_ptr<HttpRequest>& request) {
    HttpRequest& r = *request;
    auto t = std::make_unique<Transfer>();
    // A request can only tighten the common bound: 1000 stays 1000, while a value above
    // options_.maxBodyBytes is cut down to it.
    t->maxBody = r.maxBody_ ? std::min(r.maxBody_, options_.maxBodyBytes) : options_.maxBodyBytes;
    t->maxFile = options_.maxFileBytes;
    t->maxTotal = options_.maxTotalBodyBytes;
    t->totalInMemory = &bytesInMemory_;
    t->origin = OriginOf(r.url_);
    t->body = &r.result_.body;

    if (r.kind_ == HttpRequest::Kind::File) {
        t->filePath = r.result_.filePath;
        // The same folder means the same file system, which rename needs. The counter keeps two
        // downloads of this Http to one path apart: for a.bin in process 42 the first is
        // a.bin.part-42-1.
        t->tempPath = t->filePath + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(++fileCounter_);
        t->file = std::fopen(t->tempPath.c_str(), "wb");
        if (!t->file) {
            r.result_.status = HttpResult::Status::DataError;
            r.result_.error = "Cannot create file " + t->tempPath + ": " + std::strerror(errno);
            // Nothing was opened, so the destructor must not remove whatever has that name.
            t->tempPath.clear();
            return false;
        }
    }

    CURL* e = curl_easy_init();
    if (!e) {
        r.result_.status = HttpResult::Status::ConnectionError;
        r.result_.error = "Cannot create a transfer";
        return false;
    }
    t->easy = e;
    curl_easy_setopt(e, CURLOPT_URL, r.url_.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, request.get());
    // Keeps curl from using signals for its timeouts, which would disturb other threads of the
    // process.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 8L);
    // Refuses an announced length over the bound before any data is written; WriteBody's own check
    // covers answers that announce none.
    if (r.kind_ == HttpRequest::Kind::File)
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxFileBytes));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeoutSeconds * 1000));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeoutSeconds * 1000));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 makes curl require that the certificate names the host being contacted.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_USERAGENT, options_.userAgent.c_str());
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, WriteHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    if (r.headers_)
        for (const auto& [name, value] : *r.headers_)
            t->headerList = curl_slist_append(t->headerList, (name + ": " + value).c_str());
    if (r.method_ == "POST") {
        // Without this curl would add "Expect: 100-continue" and wait for the server's go-ahead.
        t->headerList = curl_slist_append(t->headerList, "Expect:");
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // The explicit size lets a body containing zero bytes go out whole; curl would otherwise
        // measure it with strlen.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.postBody_.size()));
        // curl does not copy the body, so postBody_ must stay unchanged until the transfer ends.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.postBody_.data());
    }
    if (t->headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);

    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
        // The handle is cleaned up here because the Transfer's destructor leaves it alone.
        curl_easy_cleanup(e);
        t->easy = nullptr;
        r.result_.status = HttpResult::Status::ConnectionError;
        r.result_.error = "Cannot start the transfer";
        return false;
    }
    r.transfer_ = std::move(t);
    active_[e] = request;
    return true;
}

// Does nothing for a request without a transfer. The handle is taken out of the multi handle
// before its cleanup, as curl requires. Erasing the active_ entry drops a reference, so the caller
// must hold its own.
void Http::Release(HttpRequest& r) {
    if (!r.transfer_) return;
    if (r.transfer_->easy) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), r.transfer_->easy);
        active_.erase(r.transfer_->easy);
        curl_easy_cleanup(r.transfer_->easy);
        r.transfer_->easy = nullptr;
    }
    r.transfer_.reset();  // closes and removes a leftover temporary file
}

// Needs the easy handle and the Transfer's flags, so it has to run before Release.
void Http::Finish(HttpRequest& r, int code) {
    Transfer& t = *r.transfer_;
    HttpResult& res = r.result_;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &res.code);

    // An abort from either callback reaches here as a general curl write error. The flags are
    // therefore asked first, and curl's own text is used only when none is set.
    if (code != CURLE_OK) {
        res.status = HttpResult::Status::ConnectionError;
        if (code == CURLE_FILESIZE_EXCEEDED || (t.tooLarge && t.file))
            res.error = "Download larger than " + std::to_string(t.maxFile) + " bytes";
        else if (t.tooLarge) res.error = "Answer larger than " + std::to_string(t.maxBody) + " bytes";
        else if (t.totalTooLarge)
            res.error = "Answers in memory together larger than " + std::to_string(t.maxTotal) + " bytes";
        else if (t.crossRedirect) res.error = "Redirect to another host or scheme refused";
        else if (t.writeFailed) res.error = "Cannot write file " + t.tempPath;
        else {
            res.error = curl_easy_strerror(static_cast<CURLcode>(code));
            if (t.errorBuffer[0]) res.error += std::string(": ") + t.errorBuffer;
        }
        // A local write failure is not the connection's fault, so it replaces the status set
        // above.
        if (t.writeFailed) res.status = HttpResult::Status::DataError;
    } else if (res.code >= 400) {
        res.status = HttpResult::Status::ProtocolError;
        res.error = t.statusLine.empty() ? "HTTP error " + std::to_string(res.code) : t.statusLine;
    } else {
        res.status = HttpResult::Status::Success;
    }

    // The file is closed on every outcome but renamed only on success; otherwise tempPath stays
    // set and the destructor removes the file.
    if (r.kind_ == HttpRequest::Kind::File && t.file) {
        bool closed = std::fclose(t.file) == 0;
        t.file = nullptr;
        if (res.status == HttpResult::Status::Success) {
            // fclose flushes the last buffered bytes, so a full disk may show only there. A failed
            // close therefore skips the rename and leaves the target as it was.
            if (!closed || std::rename(t.tempPath.c_str(), t.filePath.c_str()) != 0) {
                res.status = HttpResult::Status::DataError;
                res.error = "Cannot store file " + t.filePath + ": " + std::strerror(errno);
            } else {
                t.tempPath.clear();  // renamed: nothing left to remove
            }
        }
    }
    if (r.kind_ == HttpRequest::Kind::Texture && res.status == HttpResult::Status::Success) {
        std::string why;
        res.image = DecodeImage(res.body, &why);
        if (!res.image) {
            res.status = HttpResult::Status::DataError;
            res.error = why;
        }
    }
}

void Http::Poll() {
    auto* multi = static_cast<CURLM*>(multi_);
    size_t admitted = 0;
    while (!queue_.empty() && admitted < options_.maxAdmitPerPoll && active_.size() < options_.maxActive) {
        auto request = std::move(queue_.front());
        queue_.pop_front();
        // Failed admissions count too, so a long run of them cannot hold up one frame.
        ++admitted;
        if (!Admit(request)) {
            request->transfer_.reset();
            finished_.push_back(std::move(request));
        }
    }
    stats_.admittedLastPoll = admitted;
    stats_.mostAdmittedInOnePoll = std::max(stats_.mostAdmittedInOnePoll, admitted);
    stats_.mostActive = std::max(stats_.mostActive, active_.size());

    if (!active_.empty()) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            auto it = active_.find(msg->easy_handle);
            if (it == active_.end()) continue;
            // This copy keeps the request alive when Release erases its map entry.
            auto request = it->second;
            // The result code must be read before Release: removing the handle from the multi
            // handle invalidates msg.
            Finish(*request, msg->data.result);
            Release(*request);
            finished_.push_back(std::move(request));
        }
    }

    // Callbacks run last, with every container settled, so they may start or cancel requests.
    std::vector<std::shared_ptr<HttpRequest>> done;
    // Swapping into a local list means a callback that changes finished_ cannot disturb this loop.
    done.swap(finished_);
    for (auto& request : done) {
        ++stats_.completed;
        // Moved out of the request so that the callback and its captures are destroyed after this
        // round. One that captures its own request would otherwise keep it alive forever.
        HttpCallback callback = std::move(request->callback_);
        if (!callback) continue;
        // An exception leaving here would lose the completions still waiting in done.
        try {
            callback(request->result_);
        } catch (const std::exception& e) {
            log_.Error("HTTP completion callback for " + request->url_ + " threw: " + e.what());
        } catch (...) { log_.Error("HTTP completion callback for " + request->url_ + " threw"); }
    }
}

void Http::CancelAll() {
    auto cancel = [](HttpRequest& r) {
        r.callback_ = nullptr;
        r.result_.status = HttpResult::Status::ConnectionError;
        r.result_.error = "cancelled";
    };
    for (auto& r : queue_) cancel(*r);
    queue_.clear();
    // Release erases from active_, so the loop takes the first entry anew each time instead of
    // keeping an iterator.
    while (!active_.empty()) {
        auto request = active_.begin()->second;
        cancel(*request);
        Release(*request);
    }
    for (auto& r : finished_) r->callback_ = nullptr;
    finished_.clear();
}

// Only waits; a Poll must follow to move the data. Queued requests do not count, so before the
// first Poll it returns at once.
void Http::WaitForActivity(int maxMs) {
    if (active_.empty()) return;
    int events = 0;
    curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, maxMs, &events);
}

}  // namespace engine
