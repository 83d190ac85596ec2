// Statistics, IP echo, geolocation and admin handlers. Log lines carry values through LogText
// (escaped, cut short); answers to refused requests name the reason and never quote input.
#include "server/Handlers.h"

#include <arpa/inet.h>

#include <chrono>
#include <climits>
#include <memory>

#include <nlohmann/json.hpp>

#include "server/EventDecoder.h"
#include "server/EventStore.h"
#include "server/Faults.h"
#include "server/GeoTable.h"
#include "server/Text.h"
#include "wire/Wire.h"

namespace services {

namespace {

// Turns HTTP requests into calls on the event store, the fault table and the geolocation table,
// and their results into answers. Each handler that takes input checks it first and refuses with a
// 400 before anything is stored or changed. A statistics post is decrypted, read into fields,
// stored, and only then answered with OK. An event listing checks its parameters, sets the paging
// header and leaves the body to StreamEvents, which reads the store in pages while the answer is
// being sent. The context's pointers are used without a null check, so they must be set before a
// handler runs.
double NowUnix() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool IsIpAddress(const std::string& text) {
    unsigned char buffer[16];
    // The buffer's 16 bytes hold an IPv6 address, the larger of the two forms. Host names fail
    // both calls.
    return ::inet_pton(AF_INET, text.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

// A client's key for one record, so that a retry is stored once: 1 to 128 visible ASCII bytes.
bool IsIdempotencyKey(const std::string& key) {
    if (key.empty() || key.size() > 128) return false;
    for (char c : key)
        if (c <= ' ' || c > '~') return false;
    return true;
}

constexpr long long kMaxListing = 10000;  // events per /_events answer
constexpr size_t kStreamPage = 200;       // events read from the store per piece of the answer

}  // namespace

void Answer(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text, "text/plain; charset=utf-8");
}

void HandleStatistics(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    auto refuse = [&](const std::string& why, const std::string& answer) {
        ctx.log("stat.php: rejected " + std::to_string(req.body.size()) + "-byte body from " +
                LogText(req.remote_addr, 64) + ": " + why);
        Answer(res, 400, "rejected: " + answer + "\n");
    };
    if (req.body.empty()) return refuse("body is empty", "body is empty");
    auto text = wire::Decrypt(req.body, ctx.cipherKey);
    if (!text) return refuse("body is not Base64", "body is not Base64");
    std::string why;
    auto fields = ReadEventRecord(*text, &why);
    // Past the cipher every refusal gets one answer: telling them apart would help guess the key.
    if (!fields) return refuse(why, "not a valid statistics record");
    // Text and fields are moved out here, so the code below must read event.fields and no longer
    // the local ones.
    NewEvent event{NowUnix(), req.remote_addr, std::move(*text), std::move(*fields), {}};
    // Without the header the key stays empty; a header that is present but empty is refused.
    if (req.has_header("Idempotency-Key")) {
        event.key = req.get_header_value("Idempotency-Key");
        if (!IsIdempotencyKey(event.key)) return refuse("bad Idempotency-Key", "bad Idempotency-Key");
    }
    std::string error;
    long long id = ctx.store->Insert(event, &error);
    if (id < 0) {
        // The store's own message goes to the log only; the client learns just that nothing was
        // stored.
        ctx.log("stat.php: cannot store event: " + LogText(error));
        Answer(res, 500, "not stored\n");
        return;
    }
    std::string olay;
    for (const auto& [k, v] : event.fields)
        if (k == "olay") olay = v;
    ctx.log("stat.php: event " + std::to_string(id) + " stored, olay \"" + LogText(olay) + "\"");
    res.set_content("OK", "text/plain; charset=utf-8");
}

void HandleIpEcho(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const std::string address = ctx.geo->EchoAddress(req.remote_addr);
    // A missing format parameter reads as an empty string and so gets plain text, as does any
    // value other than "json".
    if (req.get_param_value("format") == "json")
        res.set_content(nlohmann::json{{"ip", address}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                        "application/json");
    else res.set_content(address, "text/plain");
}

void HandleGeolocation(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    // The first capture group of the route's pattern, which therefore has to enclose the address.
    const std::string address = req.matches[1];
    if (!IsIpAddress(address)) {
        ctx.log("geo: refused address " + LogText(address, 64));
        Answer(res, 400, "not an IP address\n");
        return;
    }
    res.set_content(ctx.geo->AnswerFor(address), "application/json; charset=utf-8");
}

void HandleFaultsList(const HandlerContext& ctx, const httplib::Request&, httplib::Response& res) {
    res.set_content(ctx.faults->ToJson(), "application/json");
}

void HandleFaultsApply(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    std::string error;
    if (!ctx.faults->ApplyJson(req.body, &error)) {
        ctx.log("admin: bad faults: " + LogText(error));
        Answer(res, 400, error + "\n");
        return;
    }
    // Answers with the whole table as it now stands, file faults included, and not just the
    // entries posted.
    res.set_content(ctx.faults->ToJson(), "application/json");
}

void HandleFaultsClear(const HandlerContext& ctx, const httplib::Request&, httplib::Response& res) {
    ctx.faults->ClearAll();
    res.set_content("{}", "application/json");
}

void HandleEventsList(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    double since = 0;
    if (req.has_param("since")) {
        auto parsed = ParseTimeArgument(req.get_param_value("since"));
        if (!parsed) {
            Answer(res, 400, "since: give seconds since 1970 or YYYY-MM-DDTHH:MM:SS (UTC)\n");
            return;
        }
        since = *parsed;
    }
    long long after = 0, limit = kMaxListing;
    if (req.has_param("after")) {
        auto parsed = ParseWholeNumber(req.get_param_value("after"), 0, LLONG_MAX);
        if (!parsed) {
            Answer(res, 400, "after: the id of the last event of the previous page\n");
            return;
        }
        after = *parsed;
    }
    if (req.has_param("limit")) {
        auto parsed = ParseWholeNumber(req.get_param_value("limit"), 1, kMaxListing);
        if (!parsed) {
            Answer(res, 400, "limit: a whole number from 1 to " + std::to_string(kMaxListing) + "\n");
            return;
        }
        limit = *parsed;
    }
    // A full page names its last id, the cursor of the next one.
    if (long long last = ctx.store->LastIdOfPage(since, after, static_cast<size_t>(limit)); last > 0)
        res.set_header("X-Next-After", std::to_string(last));
    // Comes after the header is set, since the headers go out before the streamed body, when the
    // last id would be known too late.
    StreamEvents(*ctx.store, since, after, static_cast<size_t>(limit), res);
}

// The provider runs after this function has returned, so store must outlive the answer. The cursor
// sits behind a shared_ptr to carry the position from one call to the next.
void StreamEvents(const EventStore& store, double since, long long after, size_t limit, httplib::Response& res) {
    struct Cursor {
        long long after;
        size_t left;
        bool first = true;
    };
    auto cursor = std::make_shared<Cursor>(Cursor{after, limit});
    res.set_chunked_content_provider(
        "application/json; charset=utf-8", [&store, since, cursor](size_t, httplib::DataSink& sink) {
            // The first piece opens the array and the last closes it, so two events give "[a,b]"
            // and an empty store gives "[]" in a single piece.
            std::string piece = cursor->first ? "[" : "";
            std::vector<StoredEvent> page;
            try {
                // A limit of 450 is read as 200, 200 and 50.
                if (cursor->left) page = store.Page(since, cursor->after, std::min(cursor->left, kStreamPage));
            } catch (const std::exception&) {
                return false;  // the store went away mid-answer: the client sees the answer cut short
            }
            for (const auto& e : page) {
                piece += cursor->first ? "" : ",";
                cursor->first = false;
                piece += nlohmann::ordered_json{{"id", e.id},
                                                {"received", e.receivedText},
                                                {"remote", e.remoteAddr},
                                                {"fields", nlohmann::ordered_json::parse(e.fieldsJson, nullptr, false)}}
                             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                // The next page starts above this id, so the store has to return events in rising
                // id order or some would be skipped.
                cursor->after = e.id;
            }
            cursor->first = false;
            cursor->left -= std::min(cursor->left, page.size());
            // A short page means the store has no more. With exactly 200 events and a limit of
            // 1000, the first page is full, so a second, empty one is read and adds only the
            // closing bracket.
            const bool last = page.size() < kStreamPage || cursor->left == 0;
            if (last) piece += "]";
            if (!sink.write(piece.data(), piece.size())) return false;
            // Called after the write, because it ends the chunked body and nothing can follow it.
            if (last) sink.done();
            return true;
        });
}

}  // namespace services
