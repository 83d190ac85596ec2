// Fuzz target: the POST /stat.php handler as the server calls it, on an in-memory event store.
// The answer must be "OK" or a 400 with one of the fixed texts, and every log line one short,
// escaped line, whatever the body holds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "server/EventStore.h"
#include "server/Faults.h"
#include "server/GeoTable.h"
#include "server/Handlers.h"

namespace {
const std::string kKey = "5a1e0c93b7d24f68a0e1c2b3d4f5a6b7";

void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<std::string> lines;
    static auto store = services::EventStore::Open(":memory:", nullptr);
    static services::HandlerContext ctx = [] {
        services::HandlerContext c;
        c.cipherKey = kKey;
        c.store = store.get();
        c.log = [](const std::string& line) { lines.push_back(line); };
        return c;
    }();
    lines.clear();
    httplib::Request req;
    req.method = "POST";
    req.path = "/stat.php";
    req.remote_addr = "127.0.0.1";
    req.body.assign(reinterpret_cast<const char*>(data), size);
    httplib::Response res;
    services::HandleStatistics(ctx, req, res);

    if (res.status == -1 || res.status == 200) {
        Check(res.body == "OK");
    } else {
        Check(res.status == 400);
        Check(res.body == "rejected: body is empty\n" || res.body == "rejected: body is not Base64\n" ||
              res.body == "rejected: not a valid statistics record\n");
    }
    Check(lines.size() == 1);
    for (const auto& line : lines) {
        Check(line.size() < 512);
        Check(line.find_first_of("\n\r\x1b") == std::string::npos);
    }
    return 0;
}
