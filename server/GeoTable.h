// The geolocation answer table of the stand-in (geo.json in the data folder): answers by
// address, a default answer and the address the IP echo pretends. Read once and again only
// when the file's time or size changes; a broken file keeps the built-in answer, with a log line.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace services {

class GeoTable {
public:
    using LogFn = std::function<void(const std::string&)>;
    GeoTable(std::string path, LogFn log);
    ~GeoTable();

    // The answer for an address (its "ip" member set to it), compact JSON.
    std::string AnswerFor(const std::string& address);
    // The address the IP echo reports: "echoAddress" when the table has one, else the caller's.
    std::string EchoAddress(const std::string& caller);

private:
    struct Table;
    std::shared_ptr<const Table> Current();

    std::string path_;
    LogFn log_;
    std::mutex mutex_;
    long long stamp_ = -1;
    std::shared_ptr<const Table> table_;
};

}  // namespace services
