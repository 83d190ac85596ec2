// The embedded event store: one SQLite file in WAL mode, one row per event in typed columns
// (the 32 fields, whole numbers as integers), written by group commit. Internal to server/.
#pragma once
#include <memory>
#include <string>

#include "server/EventStore.h"

namespace services {

// path: a file, or ":memory:". An older file that kept raw bodies is converted in place
// (cipherKey recovers each record's exact text; without it such a file is refused, untouched).
std::unique_ptr<EventStore> OpenSqliteStore(const std::string& path, std::string* error, const std::string& cipherKey);

}  // namespace services
