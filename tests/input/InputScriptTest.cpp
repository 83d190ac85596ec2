// The input script reader: what good lines become, and the message each kind of bad line gets.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/input/InputScript.h"

namespace engine {
namespace {

TEST(InputScript, ParsesEveryEventKindAndSortsByTime) {
    InputScript s = InputScript::Parse(
        "{\"t\": 0.5, \"pointer\": \"down\", \"x\": 10, \"y\": 20.5}\n"
        "\n"
        "{\"t\": 0.25, \"key\": \"K\"}\r\n"
        "{\"t\": 0.5, \"pointer\": \"move\", \"x\": 11, \"y\": 21}\n"
        "{\"t\": 0.75, \"axis\": \"Vertical\", \"value\": -0.5}\n"
        "{\"t\": 1, \"click\": \"Canvas/Panel/Play\"}\n"
        "{\"t\": 1, \"key\": \"D\", \"down\": true}\n"
        "{\"t\": 2, \"key\": \"D\", \"down\": false}\n"
        "{\"t\": 3, \"pointer\": \"up\", \"x\": 0, \"y\": 0}\n");
    const auto& e = s.events();
    // The script has nine lines and the blank second one yields no event, so eight remain. ASSERT
    // is used because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(e.size(), 8u);
    EXPECT_EQ(e[0].kind, ScriptEvent::Kind::Key);
    EXPECT_EQ(e[0].name, "K");
    EXPECT_EQ(e[0].keyAction, ScriptEvent::KeyAction::Tap);
    // Lines count from 1 and blank ones are included, so K on the third line reports 3 although it
    // sorts first at t 0.25.
    EXPECT_EQ(e[0].line, 3);
    // Equal times keep file order.
    EXPECT_EQ(e[1].pointer, PointerKind::Down);
    EXPECT_EQ(e[1].position, Vec2(10, 20.5f));
    EXPECT_EQ(e[2].pointer, PointerKind::Move);
    EXPECT_EQ(e[3].kind, ScriptEvent::Kind::Axis);
    EXPECT_EQ(e[3].name, "Vertical");
    EXPECT_FLOAT_EQ(e[3].value, -0.5f);
    EXPECT_EQ(e[4].kind, ScriptEvent::Kind::Click);
    EXPECT_EQ(e[4].name, "Canvas/Panel/Play");
    // "down" picks the key action: absent gives Tap as for e[0], true gives Press and false gives
    // Release.
    EXPECT_EQ(e[5].keyAction, ScriptEvent::KeyAction::Press);
    EXPECT_EQ(e[6].keyAction, ScriptEvent::KeyAction::Release);
    EXPECT_EQ(e[7].pointer, PointerKind::Up);
    EXPECT_DOUBLE_EQ(e[7].t, 3.0);
}

TEST(InputScript, MalformedLinesNameTheLineAndTheFault) {
    struct Case {
        const char* line;
        // A fragment of the message, not the whole of it; the file and line prefix is checked
        // apart.
        const char* expect;
    };
    const Case cases[] = {
        {"{\"t\": 1, \"pointer\": \"down\", \"x\": 1", "not valid JSON"},
        {"[1, 2]", "expected a JSON object"},
        {"{\"pointer\": \"down\", \"x\": 1, \"y\": 2}", "missing \"t\""},
        {"{\"t\": \"soon\", \"key\": \"K\"}", "\"t\" must be a number"},
        {"{\"t\": -1, \"key\": \"K\"}", "must not be negative"},
        {"{\"t\": 1}", "exactly one of"},
        {"{\"t\": 1, \"key\": \"K\", \"click\": \"A\"}", "exactly one of"},
        {"{\"t\": 1, \"pointer\": \"press\", \"x\": 1, \"y\": 2}", "\"pointer\" must be \"down\", \"move\" or \"up\""},
        {"{\"t\": 1, \"pointer\": \"down\", \"x\": 1}", "missing \"y\""},
        {"{\"t\": 1, \"key\": \"\"}", "\"key\" must not be empty"},
        {"{\"t\": 1, \"key\": 7}", "\"key\" must be a string"},
        {"{\"t\": 1, \"key\": \"K\", \"down\": 1}", "\"down\" must be true or false"},
        {"{\"t\": 1, \"axis\": \"Jump\", \"value\": 1}", "\"axis\" must be \"Horizontal\" or \"Vertical\""},
        {"{\"t\": 1, \"axis\": \"Horizontal\"}", "missing \"value\""},
        {"{\"t\": 1, \"axis\": \"Horizontal\", \"value\": 1.5}", "within [-1, 1]"},
        {"{\"t\": 1, \"click\": \"A\", \"x\": 3}", "\"x\" does not belong"},
        {"{\"t\": 1, \"key\": \"K\", \"vaule\": 3}", "unknown key \"vaule\""},
    };
    for (const Case& c : cases) {
        std::string text = std::string("{\"t\": 0, \"key\": \"A\"}\n") + c.line + "\n";
        try {
            InputScript::Parse(text, "run.jsonl");
            // Reached only when Parse returns without throwing. An exception of another type is
            // not caught below and also fails the test.
            ADD_FAILURE() << "accepted: " << c.line;
        } catch (const InputScriptError& e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find("run.jsonl:2: "), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.expect), std::string::npos) << c.line << " -> " << msg;
        }
    }
}

TEST(InputScript, LoadsAFileAndNamesAMissingOne) {
    auto dir = std::filesystem::temp_directory_path() / ("input_script_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "run.jsonl").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load opens it.
    std::ofstream(path) << "{\"t\": 0.1, \"key\": \"K\"}\n{\"t\": 0.2, \"click\": \"Canvas/Play\"}\n";
    InputScript s = InputScript::Load(path);
    EXPECT_EQ(s.events().size(), 2u);

    // Opening for output truncates, so the good script is replaced. The second line lacks the
    // colon after "click", hence ":2:" in the expected message.
    std::ofstream(path) << "{\"t\": 0.1, \"key\": \"K\"}\n{\"t\": 0.2, \"click\" \"Canvas/Play\"}\n";
    try {
        InputScript::Load(path);
        ADD_FAILURE() << "malformed file accepted";
    } catch (const InputScriptError& e) {
        EXPECT_NE(std::string(e.what()).find(path + ":2: not valid JSON"), std::string::npos) << e.what();
    }

    // Neither path gives readable text: one does not exist, the other is the directory itself.
    for (std::string bad : {(dir / "absent.jsonl").string(), dir.string()}) {
        try {
            InputScript::Load(bad);
            ADD_FAILURE() << "read " << bad;
        } catch (const InputScriptError& e) {
            // rfind with position 0 can match only at the start, so 0 means the message begins
            // with the path. No line number is expected, since no line was read.
            EXPECT_EQ(std::string(e.what()).rfind(bad + ": cannot be read", 0), 0u) << e.what();
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace engine
