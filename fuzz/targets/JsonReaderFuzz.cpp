// Fuzz target: the JSON reader on arbitrary text. Parsing never throws or crashes; a valid
// document can be walked in full (every key, every index, every scalar read), and its dump
// parses again to the same dump.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/json/JsonValue.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}

void Walk(const engine::JsonValue& v, int depth) {
    Check(depth <= engine::JsonValue::kMaxDepth + 1);
    (void)v.AsString();
    (void)v.AsInt();
    (void)v.AsInt64();
    (void)v.AsDouble();
    (void)v.AsBool();
    for (const std::string& k : v.Keys()) {
        Check(v.Has(k));
        Walk(v[k], depth + 1);
    }
    if (v.IsArray())
        for (size_t i = 0; i < v.Count(); ++i) Walk(v[i], depth + 1);
    Check(!v[v.Count()].IsValid() || v.IsObject());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    engine::JsonValue doc = engine::JsonValue::Parse(text);
    if (!doc.IsValid()) {
        Check(!doc.Error().empty());
        return 0;
    }
    Walk(doc, 0);
    const std::string dump = doc.Dump();
    Check(engine::JsonValue::Parse(dump).Dump() == dump);
    return 0;
}
