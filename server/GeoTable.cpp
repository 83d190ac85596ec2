// geo.json, reloaded on change. Readers share an immutable snapshot, so a reload never blocks
// an answer in flight for longer than a pointer copy.
#include "server/GeoTable.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "server/Text.h"

namespace services {

// Answers address lookups from a table built out of a JSON file, with built-in values wherever the
// file gives none. Both public methods call Current, which compares the file's stamp with the last
// one and builds a new table only when it differs. They then work on the shared pointer they got,
// so a table replaced meanwhile stays alive until they finish.
struct GeoTable::Table {
    nlohmann::json answers = nlohmann::json::object();
    nlohmann::json fallback = {
        {"country", "TR"}, {"city", "Istanbul"}, {"region", "Istanbul"}, {"timezone", "Europe/Istanbul"}};
    std::string echoAddress;
};

GeoTable::GeoTable(std::string path, LogFn log) : path_(std::move(path)), log_(std::move(log)) {}
GeoTable::~GeoTable() = default;

std::shared_ptr<const GeoTable::Table> GeoTable::Current() {
    struct stat st {};
    long long stamp = 0;
    if (::stat(path_.c_str(), &st) == 0)
        stamp = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec + st.st_size;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stamp == stamp_ && table_) return table_;
    // Kept even if the file proves broken, so the complaint is logged once per change and not for
    // each request.
    stamp_ = stamp;
    auto table = std::make_shared<Table>();
    if (stamp != 0) {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string text = buffer.str();
        // Text that nests too deep becomes a discarded value, so the one is_object check below
        // covers it along with bad syntax.
        auto doc = JsonDepthWithin(text, 16) ? nlohmann::json::parse(text, nullptr, false)
                                             : nlohmann::json(nlohmann::json::value_t::discarded);
        if (!doc.is_object()) {
            // Runs with mutex_ held, so the log function must not call back into this table.
            if (log_) log_("geo: geo.json in the data folder is not a JSON object; using the built-in answer");
        } else {
            if (doc.contains("answers") && doc["answers"].is_object()) table->answers = doc["answers"];
            if (doc.contains("default") && doc["default"].is_object()) table->fallback = doc["default"];
            if (doc.contains("echoAddress") && doc["echoAddress"].is_string())
                table->echoAddress = doc["echoAddress"].get<std::string>();
        }
    }
    table_ = std::move(table);
    return table_;
}

std::string GeoTable::AnswerFor(const std::string& address) {
    auto table = Current();
    nlohmann::json answer = table->fallback;
    // An entry replaces the default whole, with no merging: {"city": "Ankara"} is answered with
    // just that city and the ip.
    if (auto it = table->answers.find(address); it != table->answers.end() && it->is_object()) answer = *it;
    answer["ip"] = address;
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string GeoTable::EchoAddress(const std::string& caller) {
    auto table = Current();
    return table->echoAddress.empty() ? caller : table->echoAddress;
}

}  // namespace services
