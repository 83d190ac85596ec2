// Reader of the JSON Lines input script. Every line is checked in full (known keys only, one
// event kind, right value types) so a typo fails loudly instead of silently doing nothing.
#include "engine/input/InputScript.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/json/JsonValue.h"
#include "engine/platform/Logger.h"

namespace engine {

namespace {

// Thrown by the helpers below with the bare reason for one line. They don't know where the line
// came from; Parse catches this and adds source and line number. It has no std::exception base, so
// only a handler for this exact type, or a catch-all, stops it.
struct LineError {
    std::string message;
};

// The type test must come before AsDouble, which also converts numeric strings: without it "t":
// "1.5" would pass as 1.5.
double Number(const JsonValue& obj, const char* key) {
    JsonValue v = obj[key];
    if (!v.IsValid()) throw LineError{std::string("missing \"") + key + "\""};
    if (!v.IsNumber()) throw LineError{std::string("\"") + key + "\" must be a number"};
    double d = v.AsDouble();
    if (!std::isfinite(d)) throw LineError{std::string("\"") + key + "\" must be finite"};
    return d;
}

// An absent member fails the IsString test too, so there is no separate message for it. AsString
// alone would accept 5 or true as text.
std::string Text(const JsonValue& obj, const char* key) {
    JsonValue v = obj[key];
    if (!v.IsString()) throw LineError{std::string("\"") + key + "\" must be a string"};
    std::string s = v.AsString();
    if (s.empty()) throw LineError{std::string("\"") + key + "\" must not be empty"};
    return s;
}

ScriptEvent ParseLine(const std::string& line) {
    JsonValue obj = JsonValue::Parse(line);
    if (!obj.IsValid()) throw LineError{"not valid JSON (" + obj.Error() + ")"};
    if (!obj.IsObject()) throw LineError{"expected a JSON object"};

    static const std::set<std::string> known = {"t", "pointer", "x", "y", "key", "down", "axis", "value", "click"};
    for (const std::string& k : obj.Keys())
        if (!known.count(k)) throw LineError{"unknown key \"" + LogValue(k, 40) + "\""};

    ScriptEvent e;
    e.t = Number(obj, "t");
    if (e.t < 0) throw LineError{"\"t\" must not be negative"};

    // Has is true even for a null member, so "key": null counts as a kind here and fails later in
    // Text. {"t":1} sums to 0, and a line with both "key" and "click" sums to 2; both are refused.
    int kinds = obj.Has("pointer") + obj.Has("key") + obj.Has("axis") + obj.Has("click");
    if (kinds != 1) throw LineError{"expected exactly one of \"pointer\", \"key\", \"axis\", \"click\""};
    // The known-key check lets through keys that belong to another kind of event; each branch
    // below uses this to refuse them, such as "x" on a key event.
    auto onlyWith = [&](const char* key, bool allowed) {
        if (obj.Has(key) && !allowed) throw LineError{std::string("\"") + key + "\" does not belong to this event"};
    };

    if (obj.Has("pointer")) {
        std::string kind = Text(obj, "pointer");
        if (kind == "down") e.pointer = PointerKind::Down;
        else if (kind == "move") e.pointer = PointerKind::Move;
        else if (kind == "up") e.pointer = PointerKind::Up;
        else throw LineError{"\"pointer\" must be \"down\", \"move\" or \"up\", not \"" + LogValue(kind, 40) + "\""};
        e.kind = ScriptEvent::Kind::Pointer;
        const double x = Number(obj, "x"), y = Number(obj, "y");
        // Past this a position is no screen position, and as a float it would overflow.
        constexpr double kMaxPixels = 1e6;
        // Compared as doubles, before the cast to float. The limit itself is allowed.
        if (std::abs(x) > kMaxPixels || std::abs(y) > kMaxPixels)
            throw LineError{"\"x\" and \"y\" must lie within +-1e6 pixels"};
        e.position = {static_cast<float>(x), static_cast<float>(y)};
        onlyWith("down", false);
        onlyWith("value", false);
    } else if (obj.Has("key")) {
        e.kind = ScriptEvent::Kind::Key;
        e.name = Text(obj, "key");
        // Without "down" the event keeps its default action, Tap. The IsBool test matters because
        // AsBool returns false for anything else, which would turn "down": 1 into a Release.
        if (obj.Has("down")) {
            JsonValue d = obj["down"];
            if (!d.IsBool()) throw LineError{"\"down\" must be true or false"};
            e.keyAction = d.AsBool() ? ScriptEvent::KeyAction::Press : ScriptEvent::KeyAction::Release;
        }
        onlyWith("x", false);
        onlyWith("y", false);
        onlyWith("value", false);
    } else if (obj.Has("axis")) {
        e.kind = ScriptEvent::Kind::Axis;
        e.name = Text(obj, "axis");
        if (e.name != "Horizontal" && e.name != "Vertical")
            throw LineError{"\"axis\" must be \"Horizontal\" or \"Vertical\", not \"" + LogValue(e.name, 40) + "\""};
        double v = Number(obj, "value");
        // Tested before narrowing: 1.00000001 is refused here, but as a float it would round to 1
        // and pass.
        if (v < -1 || v > 1) throw LineError{"\"value\" must lie within [-1, 1]"};
        e.value = static_cast<float>(v);
        onlyWith("x", false);
        onlyWith("y", false);
        onlyWith("down", false);
    } else {
        // Exactly one kind is present and the other three are ruled out, so this must be a click.
        e.kind = ScriptEvent::Kind::Click;
        e.name = Text(obj, "click");
        onlyWith("x", false);
        onlyWith("y", false);
        onlyWith("down", false);
        onlyWith("value", false);
    }
    return e;
}

}  // namespace

InputScript InputScript::Parse(const std::string& text, const std::string& source) {
    InputScript script;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank lines are counted as well, so the number in an error matches the line in the file.
        ++number;
        // Load reads in binary mode, so CRLF endings arrive here intact. The blank test below
        // knows only spaces and tabs; an empty CRLF line would otherwise go to ParseLine and fail.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;  // blank lines are allowed
        try {
            ScriptEvent e = ParseLine(line);
            e.line = number;
            script.events_.push_back(std::move(e));
        } catch (const LineError& err) {
            throw InputScriptError(source + ":" + std::to_string(number) + ": " + err.message);
        }
    }
    std::stable_sort(script.events_.begin(), script.events_.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.t < b.t; });
    return script;
}

InputScript InputScript::Load(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports failure as false instead of throwing filesystem_error, so
    // callers see InputScriptError. Directories are refused here as well.
    if (!std::filesystem::is_regular_file(path, ec)) throw InputScriptError(path + ": cannot be read (no such file)");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputScriptError(path + ": cannot be read");
    std::ostringstream buf;
    // For an empty file this sets failbit on buf, not on in; buf.str() is then "" and Parse
    // returns a script without events.
    buf << in.rdbuf();
    if (in.bad()) throw InputScriptError(path + ": cannot be read");
    return Parse(buf.str(), path);
}

}  // namespace engine
