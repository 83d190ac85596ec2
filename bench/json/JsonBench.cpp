// The record writer for a 32-field telemetry-sized record against nlohmann's ordered dump of the
// same fields (baseline), and parsing plus walking an advert list against nlohmann alone.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/json/JsonRecord.h"
#include "engine/json/JsonValue.h"
#include "wire/Wire.h"

namespace {

// Measures writing and reading JSON held in memory. Fields passes each name and value to a
// visitor: the baseline's visitor fills an ordered_json that is then dumped, while ToCompactJson
// is given the record itself. The reading pair parses the same generated text in each iteration
// and sums the lengths of its strings. Inputs are built ahead of the timed loops.
struct Record32 {
    std::string f[32];
    template <class V> void Fields(V& v) {
        // The telemetry record's own names (string literals, so data() ends in a NUL).
        const auto& names = wire::TelemetryFieldNames();
        for (int i = 0; i < 32; ++i) v(names[static_cast<size_t>(i)].data(), f[i]);
    }
};

Record32 Sample() {
    Record32 r;
    // Multiples of 3 (0, 3, up to 30, so 11 of the 32 values) also carry non-ASCII letters and
    // quotes, which makes the writers handle escaping.
    for (int i = 0; i < 32; ++i) r.f[i] = "value " + std::to_string(i) + (i % 3 ? "" : " Ödüllü \"q\"");
    return r;
}

void BM_NlohmannOrderedDump(benchmark::State& state) {
    Record32 r = Sample();
    struct Build {
        nlohmann::ordered_json& j;
        void operator()(const char* n, std::string& v) { j[n] = v; }
    };
    for (auto _ : state) {
        // Built anew in each iteration, so the baseline pays for filling the document as well as
        // for the dump.
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        Build b{j};
        r.Fields(b);
        benchmark::DoNotOptimize(j.dump());
    }
}
BENCHMARK(BM_NlohmannOrderedDump);

void BM_ToCompactJson(benchmark::State& state) {
    Record32 r = Sample();
    for (auto _ : state) benchmark::DoNotOptimize(engine::ToCompactJson(r));
}
BENCHMARK(BM_ToCompactJson);

std::string AdvertList() {
    std::string s = R"({"com.maker.sinkhole":{"bannerImg":[)";
    // The comma precedes each entry but the first, so 50 entries get 49 commas and no trailing
    // one, which strict JSON forbids.
    for (int i = 0; i < 50; ++i)
        s += (i ? "," : "") + std::string("\"https://ads.example/b") + std::to_string(i) + ".png\"";
    s += R"(],"bannerRandom":1}})";
    return s;
}

void BM_NlohmannParseWalk(benchmark::State& state) {
    const std::string text = AdvertList();
    for (auto _ : state) {
        auto j = nlohmann::ordered_json::parse(text);
        size_t total = 0;
        for (const auto& e : j["com.maker.sinkhole"]["bannerImg"]) total += e.get<std::string>().size();
        // The sum is 1,340: ten URLs of 26 characters (b0 to b9) and forty of 27.
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_NlohmannParseWalk);

void BM_JsonValueParseWalk(benchmark::State& state) {
    const std::string text = AdvertList();
    for (auto _ : state) {
        // The parsed root is a temporary that ends with this statement; only list is kept for the
        // walk.
        engine::JsonValue list = engine::JsonValue::Parse(text)["com.maker.sinkhole"]["bannerImg"];
        size_t total = 0;
        for (size_t i = 0; i < list.Count(); ++i) total += list[i].AsString().size();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_JsonValueParseWalk);

}  // namespace
