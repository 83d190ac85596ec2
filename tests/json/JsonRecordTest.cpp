// Record mapping: field order, escaping, round trips and what FromJson does with odd members.
#include "engine/json/JsonRecord.h"

#include <gtest/gtest.h>

#include "engine/json/JsonValue.h"

namespace {

// Maps plain structs to JSON and back through one Fields template, which hands each member's name
// and reference to a visitor. The order of the v calls sets the order of both ToCompactJson and
// FieldNamesOf, and FromJson fills the members whose names match. The tests go from writing and
// escaping to a round trip, then to lenient reading: a member that is absent or of an unusable
// kind leaves its field as it was, and text that is not a JSON object is refused.
struct Place {
    std::string country, city, region, timezone;
    template <class V> void Fields(V& v) {
        v("country", country);
        v("city", city);
        v("region", region);
        v("timezone", timezone);
    }
};

// One field is enough to try each kind of JSON value on its own.
struct Single {
    std::string olay;
    template <class V> void Fields(V& v) { v("olay", olay); }
};

TEST(JsonRecordTest, WritesEveryFieldInDeclarationOrder) {
    Place p{"TR", "Besiktas", "Istanbul", ""};
    EXPECT_EQ(engine::ToCompactJson(p), R"({"country":"TR","city":"Besiktas","region":"Istanbul","timezone":""})");
    EXPECT_EQ(engine::FieldNamesOf<Place>(), (std::vector<std::string>{"country", "city", "region", "timezone"}));
    // Fields is not a const member function, so this checks that a const record can be written
    // too. Its empty strings are written as "" and not left out.
    const Place constPlace{};
    EXPECT_EQ(engine::ToCompactJson(constPlace), R"({"country":"","city":"","region":"","timezone":""})");
}

TEST(JsonRecordTest, EscapesStrings) {
    struct Case {
        // A std::string and not a char pointer, because one case holds a NUL byte; that case
        // passes its length of 5 so that the text is not cut there.
        std::string in;
        std::string out;
    };
    // Quotes, backslashes and control characters are escaped, while the slash and valid UTF-8 pass
    // through. Bytes that are not UTF-8 become U+FFFD, written EF BF BD: the cut-off C3 gives one,
    // the three surrogate bytes give three. The "bad" literal is split because the b of "byte"
    // would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"Win Panel Acildi. ", R"("Win Panel Acildi. ")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"a/b", R"("a/b")"},
        {"line\nbreak\ttab\rcr", R"("line\nbreak\ttab\rcr")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"\x01\x1f\b\f", R"("\u0001\u001f\b\f")"},
        {"Admob Ödüllü reklam istegi", "\"Admob Ödüllü reklam istegi\""},
        {"İğşç 😀", "\"İğşç 😀\""},
        {"bad\xff"
         "byte",
         "\"bad\xEF\xBF\xBD"
         "byte\""},
        {"cut\xc3", "\"cut\xEF\xBF\xBD\""},
        {"\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // encoded surrogate
        {"\xc0\xaf", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong '/'
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(engine::JsonQuote(c.in), c.out);
        // Whatever went in, the output parses back.
        engine::JsonValue back = engine::JsonValue::Parse("[" + c.out + "]");
        ASSERT_TRUE(back.IsArray()) << back.Error();
    }
}

TEST(JsonRecordTest, RoundTripsThroughTheReader) {
    // The values hold a quote, a newline, a backslash and non-ASCII letters, so the writer's
    // escapes and the reader's decoding have to agree.
    Place p{"T\"R", "Ödüllü\n", "\\", "Europe/Istanbul"};
    Place back;
    ASSERT_TRUE(engine::FromJson(engine::ToCompactJson(p), back));
    EXPECT_EQ(back.country, p.country);
    EXPECT_EQ(back.city, p.city);
    EXPECT_EQ(back.region, p.region);
    EXPECT_EQ(back.timezone, p.timezone);
}

TEST(JsonRecordTest, FromJsonTakesMatchingMembersOnly) {
    Place p;
    // A value set beforehand shows whether a field without a matching member is left alone.
    p.timezone = "kept";
    const char* answer = R"({"ip":"1.2.3.4","country":"TR","region":"Istanbul","city":"Besiktas",
                            "lat":41.04,"Timezone":"wrong case","extra":{"country":"nested"}})";
    // The extra members are skipped without failing the call, and the "country" inside "extra"
    // does not replace the outer one.
    ASSERT_TRUE(engine::FromJson(answer, p));
    EXPECT_EQ(p.country, "TR");
    EXPECT_EQ(p.region, "Istanbul");
    EXPECT_EQ(p.city, "Besiktas");
    EXPECT_EQ(p.timezone, "kept");  // member names match exactly
}

TEST(JsonRecordTest, FromJsonScalarKinds) {
    struct Case {
        const char* json;
        const char* olay;
    };
    // Numbers and booleans are stored as text. Null, arrays, objects and a missing member leave
    // "before" in place, and of two members with the same name the later one wins.
    const Case cases[] = {
        {R"({"olay":"x"})", "x"},
        {R"({"olay":12})", "12"},
        {R"({"olay":2.5})", "2.5"},
        {R"({"olay":true})", "true"},
        {R"({"olay":null})", "before"},
        {R"({"olay":["a"]})", "before"},
        {R"({"olay":{"a":"b"}})", "before"},
        {R"({})", "before"},
        {R"({"olay":"first","olay":"second"})", "second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Single s{"before"};
        // True even where no field was set: the result says that the text was an object, not that
        // something matched.
        ASSERT_TRUE(engine::FromJson(c.json, s));
        EXPECT_EQ(s.olay, c.olay);
    }
}

TEST(JsonRecordTest, FromJsonRefusesNonObjects) {
    // Some of these are valid JSON of another kind, such as null, an array or a number. The others
    // do not parse: empty, cut off, plain text, or a full object with something after it.
    const char* cases[] = {"",
                           "null",
                           "[]",
                           R"(["country","TR"])",
                           "\"TR\"",
                           "42",
                           "{\"country\":",
                           "Too Many Requests",
                           R"({"country":"TR"} x)"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        Place p{"old", "", "", ""};
        std::string error;
        EXPECT_FALSE(engine::FromJson(text, p, &error));
        EXPECT_FALSE(error.empty());
        // The last case holds a usable "country" before its stray x, so this fails if fields are
        // filled before the whole text is accepted.
        EXPECT_EQ(p.country, "old");
    }
}

}  // namespace
