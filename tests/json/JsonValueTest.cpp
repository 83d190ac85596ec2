// Reader behaviour on well-formed, odd and malformed documents, as the configuration and
// advert-list readers walk them.
#include "engine/json/JsonValue.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <string>

using engine::JsonValue;

namespace {

// Checks how JsonValue turns text into a tree that can be walked without testing each step. Bad
// input gives an invalid value with a reason in Error, and a lookup that misses also gives an
// invalid value, so a chain of lookups ends in the fallback passed to the final conversion. The
// walking and missing-part tests share this constant document; the others parse their own text.
// Later tests cover conversions, numeric limits, nesting depth and the compact dump.
const char* kConfig = R"({
  "com.other.app": {"reklamYuzdesi": 9},
  "com.maker.sinkhole": {
    "firmaBanner": ["vx", "admob"],
    "firmaGecis": ["admob"],
    "reklamYuzdesi": 3,
    "reklamSuresi": "60",
    "ad\u00fc": "Ödüllü"
  }
})";

TEST(JsonValueTest, WalksConfigurationDocument) {
    JsonValue doc = JsonValue::Parse(kConfig);
    ASSERT_TRUE(doc.IsObject()) << doc.Error();
    EXPECT_EQ(doc.Count(), 2u);
    // Keys come in document order, not sorted: "com.other.app" stays in front of
    // "com.maker.sinkhole".
    EXPECT_EQ(doc.Keys(), (std::vector<std::string>{"com.other.app", "com.maker.sinkhole"}));

    JsonValue entry = doc["com.maker.sinkhole"];
    EXPECT_EQ(entry.Count(), 5u);
    EXPECT_EQ(entry.Keys(),
              (std::vector<std::string>{"firmaBanner", "firmaGecis", "reklamYuzdesi", "reklamSuresi", "adü"}));
    EXPECT_EQ(entry["firmaBanner"].Count(), 2u);
    EXPECT_EQ(entry["firmaBanner"][0].AsString(), "vx");
    EXPECT_EQ(entry["firmaBanner"][1].AsString(), "admob");
    EXPECT_EQ(entry["reklamYuzdesi"].AsInt(), 3);
    // This member is the string "60" in the document; AsInt reads integer text as well as numbers.
    EXPECT_EQ(entry["reklamSuresi"].AsInt(), 60);
    EXPECT_EQ(entry["adü"].AsString(), "Ödüllü");
    EXPECT_TRUE(entry["firmaOdullu"].IsArray() == false);
    // An absent member counts 0, so a loop over its elements simply does not run.
    EXPECT_EQ(entry["firmaOdullu"].Count(), 0u);
}

TEST(JsonValueTest, MissingPartsChainSafely) {
    JsonValue doc = JsonValue::Parse(kConfig);
    // The first miss yields an invalid value, and indexing that by key or number yields another,
    // so the chain never has to be checked midway.
    JsonValue missing = doc["nope"]["deeper"][3]["x"];
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.Count(), 0u);
    EXPECT_EQ(missing.AsString(), "");
    EXPECT_EQ(missing.AsInt(), 0);
    // The fallback is 0 unless the caller gives one.
    EXPECT_EQ(missing.AsInt(-7), -7);
    EXPECT_TRUE(missing.Keys().empty());
    EXPECT_EQ(missing.Dump(), "");
    // Index on an object and key on an array are both misses, not errors.
    EXPECT_FALSE(doc[0].IsValid());
    EXPECT_FALSE(doc["com.maker.sinkhole"]["firmaGecis"]["0"].IsValid());
    EXPECT_FALSE(doc["com.maker.sinkhole"]["firmaGecis"][1].IsValid());
    // A negative index is a miss; it does not count from the end.
    EXPECT_FALSE(doc["com.maker.sinkhole"]["firmaGecis"][-1].IsValid());
}

TEST(JsonValueTest, ChildOutlivesItsDocumentHandle) {
    JsonValue child;
    {
        JsonValue doc = JsonValue::Parse(R"({"a":{"b":["kept"]}})");
        // child is read after doc has gone out of scope, so what it refers to must not be kept
        // alive by doc alone.
        child = doc["a"]["b"];
    }
    EXPECT_EQ(child[0].AsString(), "kept");
}

struct ScalarCase {
    const char* json;
    const char* text;
    // The expected AsInt() without a fallback, so 0 can be a real zero or mean that no integer was
    // found.
    int integer;
};

TEST(JsonValueTest, ScalarConversions) {
    // Text converts only if all of it is an integer, apart from a sign and outer spaces, so "4.5"
    // gives 0 while the number 1.5 is cut to 1. Numbers past the int range stop at its ends: 1e20
    // gives 2147483647. Booleans have text but no integer value.
    const ScalarCase cases[] = {
        {R"("abc")", "abc", 0},
        {R"("42")", "42", 42},
        {R"(" -17 ")", " -17 ", -17},
        {R"("+5")", "+5", 5},
        {R"("4.5")", "4.5", 0},  // text that is not an integer
        {R"("12abc")", "12abc", 0},
        {R"("")", "", 0},
        {"42", "42", 42},
        {"-3", "-3", -3},
        {"3.0", "3", 3},
        {"1.5", "1.5", 1},
        {"-2.9", "-2.9", -2},  // cut toward zero
        {"1e20", "1e+20", 2147483647},
        {"-1e20", "-1e+20", -2147483648},
        {"18446744073709551615", "18446744073709551615", 2147483647},
        {"true", "true", 0},
        {"false", "false", 0},
        {"null", "", 0},
        {"[1,2]", "", 0},
        {R"({"a":1})", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        JsonValue v = JsonValue::Parse(c.json);
        // Valid means the text parsed. The document null passes here although its text is empty
        // and its integer is the fallback.
        ASSERT_TRUE(v.IsValid()) << v.Error();
        EXPECT_EQ(v.AsString(), c.text);
        EXPECT_EQ(v.AsInt(), c.integer);
    }
}

TEST(JsonValueTest, KindPredicates) {
    JsonValue doc = JsonValue::Parse(R"({"s":"x","n":1.25,"b":true,"z":null,"a":[],"o":{}})");
    // At most one flag is set per row. The "missing" row has none, which tells an absent member
    // from one that is JSON null.
    struct Kind {
        const char* key;
        bool str, num, boolean, null, arr, obj;
    };
    const Kind kinds[] = {
        {"s", true, false, false, false, false, false},        {"n", false, true, false, false, false, false},
        {"b", false, false, true, false, false, false},        {"z", false, false, false, true, false, false},
        {"a", false, false, false, false, true, false},        {"o", false, false, false, false, false, true},
        {"missing", false, false, false, false, false, false},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.key);
        JsonValue v = doc[k.key];
        EXPECT_EQ(v.IsString(), k.str);
        EXPECT_EQ(v.IsNumber(), k.num);
        EXPECT_EQ(v.IsBool(), k.boolean);
        EXPECT_EQ(v.IsNull(), k.null);
        EXPECT_EQ(v.IsArray(), k.arr);
        EXPECT_EQ(v.IsObject(), k.obj);
    }
    EXPECT_DOUBLE_EQ(doc["n"].AsDouble(), 1.25);
    EXPECT_TRUE(doc["b"].AsBool());
    // Null takes the fallback, just as a missing member does.
    EXPECT_EQ(doc["z"].AsInt(9), 9);
}

// Numbers from answers are checked before they become doubles or ints: texts naming infinity or
// not-a-number, or past the double range, are no numbers at all (such a number outside a text
// fails the parse).
TEST(JsonValueTest, NonFiniteNumbersAndTheirNamesGiveTheFallback) {
    // JSON has no literals for infinity or not-a-number, so the names arrive as strings. The x
    // delimiter is needed because "-nan(1)" contains a bracket followed by a quote, which would
    // end a plain raw string.
    JsonValue doc = JsonValue::Parse(R"x({"inf": "inf", "Inf": " Infinity ", "nan": "nan", "nnan": "-nan(1)",
                                        "hugeText": "1e400",
                                        "ok": "2.5e3", "okNum": -0.5, "big": 1e300})x");
    ASSERT_TRUE(doc.IsValid()) << doc.Error();
    struct Case {
        const char* key;
        double asDouble;  // with fallback -7
        int64_t asInt64;  // with fallback -7
        bool within;      // NumberWithin(-1e6, 1e6) holds a value
    };
    // "ok" is text worth 2500, but it is not integer text, so AsInt64 falls back, and NumberWithin
    // refuses it although 2500 lies in the range. -0.5 is cut to 0. 1e300 is a finite double, so
    // AsInt64 stops at INT64_MAX and only the range check rejects it.
    const Case cases[] = {
        {"inf", -7, -7, false},   {"Inf", -7, -7, false},           {"nan", -7, -7, false},
        {"nnan", -7, -7, false},  {"hugeText", -7, -7, false},      {"ok", 2500, -7, false},
        {"okNum", -0.5, 0, true}, {"big", 1e300, INT64_MAX, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(doc[c.key].AsDouble(-7), c.asDouble);
        EXPECT_EQ(doc[c.key].AsInt64(-7), c.asInt64);
        // The fallback 3 lies inside the range, yet a present but unusable value still gives an
        // empty result and not 3.
        EXPECT_EQ(doc[c.key].NumberWithin(-1e6, 1e6, 3).has_value(), c.within);
    }
    // For a missing or null member the fallback is returned. Comparing the optional with a number
    // also requires that it holds a value.
    EXPECT_EQ(doc["missing"].NumberWithin(0, 1, 0.25), 0.25);
    EXPECT_EQ(JsonValue::Parse(R"({"z": null})")["z"].NumberWithin(0, 1, 0.5), 0.5);
}

TEST(JsonValueTest, MalformedDocumentsGiveInvalidValueAndReason) {
    // The brackets balance, so depth is the only reason to refuse this text.
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    const std::string cases[] = {
        "",
        "   ",
        "{",
        R"({"a":1,})",
        R"({"a" 1})",
        R"({'a':1})",
        "[1,2,,3]",
        R"({"a":"unterminated})",
        R"({"a":1} trailing)",
        "<html>502 Bad Gateway</html>",
        "\xff\xfe{}",
        std::string("{\"a\":\"\xc3\x28\"}"),  // invalid UTF-8 inside a string
        deep,
    };
    for (const auto& text : cases) {
        // Cut to 40 characters so that the deep case does not flood the failure output.
        SCOPED_TRACE(text.substr(0, 40));
        JsonValue v = JsonValue::Parse(text);
        EXPECT_FALSE(v.IsValid());
        EXPECT_FALSE(v.Error().empty());
        EXPECT_EQ(v.Error().find("last read"), std::string::npos) << "the reason quotes no input: " << v.Error();
        // A failed parse behaves like a missed lookup, so a caller that skips the check still gets
        // its fallback.
        EXPECT_EQ(v["a"].AsInt(5), 5);
        EXPECT_EQ(v.Count(), 0u);
    }
}

TEST(JsonValueTest, NestingUpToLimitIsAccepted) {
    // Exactly kMaxDepth arrays must be accepted; the 7 inside them adds no level.
    const int n = JsonValue::kMaxDepth;
    const std::string text = std::string(n, '[') + "7" + std::string(n, ']');
    JsonValue v = JsonValue::Parse(text);
    ASSERT_TRUE(v.IsValid()) << v.Error();
    // Each step replaces v with its own first child, so the child has to stay usable once its
    // parent handle is overwritten.
    for (int i = 0; i < n; ++i) v = v[0];
    EXPECT_EQ(v.AsInt(), 7);
    // Brackets inside strings do not count toward the depth.
    const std::string quoted = "[\"" + std::string(5000, '[') + "\\\"\"]";
    EXPECT_TRUE(JsonValue::Parse(quoted).IsArray());
}

TEST(JsonValueTest, DumpIsCompactAndKeepsOrder) {
    JsonValue doc = JsonValue::Parse(R"({ "z" : 1, "a" : [ "x" , null ] })");
    // Spaces between tokens are dropped, and "z" stays ahead of "a".
    EXPECT_EQ(doc.Dump(), R"({"z":1,"a":["x",null]})");
    EXPECT_EQ(doc["a"].Dump(), R"(["x",null])");
}

}  // namespace
