// Input state of one World. Fed events wait in a queue until the next frame's input step, so
// a frame sees one consistent state however the events arrived between frames.
#include "engine/input/Input.h"

#include <algorithm>
#include <cctype>

namespace engine {

namespace {

// The tolerance keeps a time stamp of n × dt from missing its frame through rounding.
constexpr double kTimeSlack = 1e-6;

// Gives every key set one spelling, so "LeftArrow", "Left" and "left" all become "left". The cast
// to unsigned char is needed because std::tolower is undefined for negative char values.
std::string NormalKey(const std::string& name) {
    std::string k;
    k.reserve(name.size());
    for (char c : name) k.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (k == "leftarrow") return "left";
    if (k == "rightarrow") return "right";
    if (k == "uparrow") return "up";
    if (k == "downarrow") return "down";
    return k;
}

}  // namespace

Input::Input(World& world) : world_(world) {}

void Input::BeginFrame() {
    // Only the one-frame marks are cleared. Held keys, the held pointer, its position and the axis
    // values carry over until an event changes them.
    pointerDown_ = pointerUp_ = false;
    focusLost_ = false;
    pointerEvents_.clear();
    keysDown_.clear();
    keysUp_.clear();
    // Last frame's taps are released before new events are applied, so a key tapped in frame 5
    // reads down and held in 5, then up in 6. A fresh press of the same key in frame 6 still
    // counts as a new one.
    std::vector<std::string> taps;
    taps.swap(tapped_);
    for (const std::string& k : taps) ApplyKey(k, false);

    std::vector<Fed> fed;
    fed.swap(pending_);
    for (const Fed& f : fed) Apply(f);

    // Script events follow the fed ones. After a long frame the loop catches up: with events at
    // 1.0 and 1.2 and the clock going from 0.9 to 1.3, both land in this frame, in order.
    double now = world_.time().realtime();
    while (nextScriptEvent_ < script_.size() && script_[nextScriptEvent_].t <= now + kTimeSlack)
        ApplyScriptEvent(script_[nextScriptEvent_++]);
}

// Most frames no key is down: answer those without building the key's name.
bool Input::KeyDown(const std::string& key) const { return !keysDown_.empty() && keysDown_.count(NormalKey(key)) > 0; }
bool Input::KeyHeld(const std::string& key) const { return !keysHeld_.empty() && keysHeld_.count(NormalKey(key)) > 0; }
bool Input::KeyUp(const std::string& key) const { return !keysUp_.empty() && keysUp_.count(NormalKey(key)) > 0; }

// Takes the key out of the down set only: KeyHeld stays true and the release is still reported
// later.
bool Input::TakeKeyDown(const std::string& key) { return !keysDown_.empty() && keysDown_.erase(NormalKey(key)) > 0; }

// The names are looked up as given, so callers must pass them in NormalKey's form ("right", not
// "Right"). Two keys for one direction count once, and opposite directions cancel to 0.
float Input::KeyAxis(const char* plus1, const char* plus2, const char* minus1, const char* minus2) const {
    if (keysHeld_.empty()) return 0;
    float v = 0;
    if (keysHeld_.count(plus1) || keysHeld_.count(plus2)) v += 1;
    if (keysHeld_.count(minus1) || keysHeld_.count(minus2)) v -= 1;
    return v;
}

float Input::GetAxis(const std::string& name) const {
    // Keys and stick add up before the clamp: right held with the stick at 0.5 gives 1.5, read as
    // 1; left held with the same stick gives -0.5.
    if (name == "Horizontal") return Clamp(KeyAxis("right", "d", "left", "a") + horizontal_, -1, 1);
    if (name == "Vertical") return Clamp(KeyAxis("up", "w", "down", "s") + vertical_, -1, 1);
    if (unknownAxesLogged_.insert(name).second) world_.log().Warning("Input: unknown axis \"" + name + "\" reads 0");
    return 0;
}

void Input::FeedPointer(PointerKind kind, float x, float y) {
    Fed f;
    f.kind = Fed::Kind::Pointer;
    f.pointer = kind;
    f.position = {x, y};
    pending_.push_back(std::move(f));
}

void Input::FeedFocus(bool focused) {
    Fed f;
    f.kind = Fed::Kind::Focus;
    f.down = focused;
    pending_.push_back(std::move(f));
}

void Input::FeedKey(const std::string& name, bool down) {
    Fed f;
    f.kind = Fed::Kind::Key;
    f.name = name;
    f.down = down;
    pending_.push_back(std::move(f));
}

void Input::FeedAxis(const std::string& name, float value) {
    Fed f;
    f.kind = Fed::Kind::Axis;
    f.name = name;
    f.value = value;
    pending_.push_back(std::move(f));
}

// Event times are compared with the World's unscaled clock, not with the moment of this call: an
// event at 2 s played when the clock shows 10 s fires at the next BeginFrame. The stable sort puts
// what is left of the earlier script first where times are equal.
void Input::Play(const InputScript& script) {
    std::vector<ScriptEvent> merged(script_.begin() + static_cast<std::ptrdiff_t>(nextScriptEvent_), script_.end());
    merged.insert(merged.end(), script.events().begin(), script.events().end());
    std::stable_sort(merged.begin(), merged.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.t < b.t; });
    script_ = std::move(merged);
    nextScriptEvent_ = 0;
}

void Input::Apply(const Fed& f) {
    switch (f.kind) {
        case Fed::Kind::Pointer: ApplyPointer(f.pointer, f.position); break;
        case Fed::Kind::Key: ApplyKey(f.name, f.down); break;
        case Fed::Kind::Focus:
            // Only the change from focused to unfocused counts, so a repeated loss raises nothing.
            if (focused_ && !f.down) {
                focusLost_ = true;
                // Their releases go to the window that took the focus: nothing stays held here.
                for (const std::string& k : keysHeld_) keysUp_.insert(k);
                keysHeld_.clear();
            }
            focused_ = f.down;
            break;
        case Fed::Kind::Axis:
            if (f.name == "Horizontal") horizontal_ = Clamp(f.value, -1, 1);
            else if (f.name == "Vertical") vertical_ = Clamp(f.value, -1, 1);
            else world_.log().Warning("Input: fed value for unknown axis \"" + f.name + "\" ignored");
            break;
    }
}

// A press and release within one frame leave PointerDown and PointerUp true but PointerHeld false;
// pointerEvents_ keeps their order.
void Input::ApplyPointer(PointerKind kind, Vec2 position) {
    pointerPosition_ = position;
    // A second press without a release (or a release without a press) is only a move:
    // the pointer cannot be down twice.
    if (kind == PointerKind::Down && pointerHeld_) kind = PointerKind::Move;
    if (kind == PointerKind::Up && !pointerHeld_) kind = PointerKind::Move;
    if (kind == PointerKind::Down) {
        pointerHeld_ = true;
        pointerDown_ = true;
    }
    if (kind == PointerKind::Up) {
        pointerHeld_ = false;
        pointerUp_ = true;
    }
    pointerEvents_.push_back({kind, position});
}

// Down and up are marked only when the held set really changes, so key repeats give no second
// press, and a tap already released by a focus loss gives no second release.
void Input::ApplyKey(const std::string& key, bool down) {
    std::string k = NormalKey(key);
    if (down) {
        if (keysHeld_.insert(k).second) keysDown_.insert(k);
    } else if (keysHeld_.erase(k)) {
        keysUp_.insert(k);
    }
}

void Input::ApplyScriptEvent(const ScriptEvent& e) {
    switch (e.kind) {
        case ScriptEvent::Kind::Pointer: ApplyPointer(e.pointer, e.position); break;
        case ScriptEvent::Kind::Key:
            if (e.keyAction == ScriptEvent::KeyAction::Release) {
                ApplyKey(e.name, false);
            } else {
                ApplyKey(e.name, true);
                if (e.keyAction == ScriptEvent::KeyAction::Tap) tapped_.push_back(e.name);
            }
            break;
        case ScriptEvent::Kind::Axis:
            if (e.name == "Horizontal") horizontal_ = e.value;
            else vertical_ = e.value;
            break;
        case ScriptEvent::Kind::Click: {
            // With no resolver installed, a click is skipped with the same warning as a missing
            // target.
            std::optional<Vec2> at = clickResolver_ ? clickResolver_(e.name) : std::nullopt;
            if (!at) {
                world_.log().Warning("Input script line " + std::to_string(e.line) + ": click target \"" +
                                     LogValue(e.name) + "\" not found or not on screen; click skipped");
                break;
            }
            // If the pointer is already held, this press turns into a move and the release ends
            // the earlier press.
            ApplyPointer(PointerKind::Down, *at);
            ApplyPointer(PointerKind::Up, *at);
            break;
        }
    }
}

}  // namespace engine
