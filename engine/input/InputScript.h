// Scripted input for headless runs and tests: JSON Lines, one time-stamped event a line
// (pointer down/move/up, key taps or holds, axis values, clicks on a UI object by path).
// Reading is strict: the first unreadable or malformed line fails the whole script.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

enum class PointerKind { Down, Move, Up };

class InputScriptError : public std::runtime_error {
public:
    explicit InputScriptError(const std::string& what) : std::runtime_error(what) {}
};

struct ScriptEvent {
    enum class Kind { Pointer, Key, Axis, Click };
    double t = 0;  // seconds on the run's unscaled clock
    Kind kind = Kind::Pointer;
    PointerKind pointer = PointerKind::Down;
    Vec2 position;     // pointer events, screen pixels from the bottom-left
    std::string name;  // key name, axis name or object path
    float value = 0;   // axis value
    // Keys: a tap (down this frame, up the next) unless the line says "down": true / false.
    enum class KeyAction { Tap, Press, Release } keyAction = KeyAction::Tap;
    int line = 0;
};

class InputScript {
public:
    // Throws InputScriptError naming the file (and line) when it cannot be read or is malformed.
    static InputScript Load(const std::string& path);
    // Same rules for text already in memory; `source` names it in error messages.
    static InputScript Parse(const std::string& text, const std::string& source = "input script");

    // Events sorted by time; events of equal time keep their order in the file.
    const std::vector<ScriptEvent>& events() const { return events_; }
    bool empty() const { return events_.empty(); }

private:
    std::vector<ScriptEvent> events_;
};

}  // namespace engine
