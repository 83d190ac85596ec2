// The columnar event store: ClickHouse spoken over its HTTP interface (libcurl). Inserts go in
// RowBinary batches through group commit; reads are SQL with every value escaped into a literal
// (this server version has no bound parameters). The front keeps no state beyond the store.
#pragma once
#include <memory>
#include <string>

#include "server/EventStore.h"

namespace services {

// where: "clickhouse://HOST:PORT/DB", optionally "?cluster=NAME" to read and write through a
// Distributed table over that cluster's shards (each shard holding DB.events). Creates the
// database and its tables when they are missing.
std::unique_ptr<EventStore> OpenClickHouseStore(const std::string& where, std::string* error);

}  // namespace services
