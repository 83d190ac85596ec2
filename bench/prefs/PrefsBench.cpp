// Cost of a Prefs flush of 100 changed keys against the baseline of the same 100 rows written
// by hand-rolled SQLite in one transaction on the same kind of file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/platform/Logger.h"
#include "engine/platform/Prefs.h"

namespace {

// mkdtemp replaces the six X characters in place, so it needs the writable buffer of a local
// string. The pointer it returns points into that buffer, and the conversion to the return type
// copies the text before the buffer goes.
std::string MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sinkhole-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data());
}

void BM_RawSqlite100Rows(benchmark::State& state) {
    const std::string folder = MakeFolder();
    sqlite3* db = nullptr;
    sqlite3_open((folder + "/raw.db").c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs VALUES (?1, 0, ?2)", -1, &s, nullptr);
    int round = 0;
    for (auto _ : state) {
        // The round number gives every key a new value each iteration: round 1 writes 100 to 199,
        // round 2 writes 200 to 299.
        ++round;
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int k = 0; k < 100; ++k) {
            std::string key = "key" + std::to_string(k);
            // SQLite refuses to bind to a statement that has been stepped and not reset, so the
            // reset comes before the binds. On the first pass it does nothing.
            sqlite3_reset(s);
            sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 2, round * 100 + k);
            sqlite3_step(s);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // The statement is finalized first because sqlite3_close refuses to close a connection that
    // still has one open.
    sqlite3_finalize(s);
    sqlite3_close(db);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RawSqlite100Rows);

void BM_PrefsFlush100Keys(benchmark::State& state) {
    const std::string folder = MakeFolder();
    engine::Logger log;
    log.SetEchoToStderr(false);
    {
        // The inner scope destroys prefs before its folder is removed below.
        engine::Prefs prefs(folder, log);
        int round = 0;
        for (auto _ : state) {
            ++round;
            for (int k = 0; k < 100; ++k) prefs.SetInt("key" + std::to_string(k), round * 100 + k);
            if (!prefs.Flush()) state.SkipWithError("flush failed");
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PrefsFlush100Keys);

}  // namespace
