// The Input system of a World: the primary pointer (down / held / up this frame, position), keys
// and the named axes "Horizontal" and "Vertical". Fed by the SDL event loop between frames, by
// an InputScript on the unscaled clock, or by tests; what is fed lands at the next frame's step 1.
// One pointer only (the first touch or the left mouse button); axes are raw, without smoothing.
#pragma once
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/input/InputScript.h"

namespace engine {

// One pointer change of this frame, in the order it happened; the UI routes these.
struct PointerSample {
    PointerKind kind;
    Vec2 position;
};

class Input : public System {
public:
    explicit Input(World& world);
    SystemOrder order() const override { return SystemOrder::Input; }
    void BeginFrame() override;

    // ---- reading (state of the current frame)
    bool PointerDown() const { return pointerDown_; }  // went down this frame
    bool PointerHeld() const { return pointerHeld_; }  // down at the end of the frame's input
    bool PointerUp() const { return pointerUp_; }      // went up this frame
    Vec2 PointerPosition() const { return pointerPosition_; }
    const std::vector<PointerSample>& pointerEvents() const { return pointerEvents_; }

    // Key names are SDL's ("A", "K", "Left", "Space", "Escape"...), compared without case;
    // "LeftArrow" and the like are accepted for the arrows.
    bool KeyDown(const std::string& key) const;  // went down this frame
    bool KeyHeld(const std::string& key) const;
    bool KeyUp(const std::string& key) const;  // went up this frame
    // Reads a press and takes it, so later readers in the same frame do not act on it too
    // (Escape closing an advert must not also go back a screen).
    bool TakeKeyDown(const std::string& key);

    // "Horizontal": right/D minus left/A plus the fed stick value, clamped to [-1, 1];
    // "Vertical" likewise with up/W and down/S. Other names read 0 (and log once).
    float GetAxis(const std::string& name) const;

    // Whether the window has the keyboard focus; FocusLost is true in the frame it went away.
    // A level pauses behind its panel then (the game goes on in the background only when the
    // window is minimised or hidden, which is the app state's business, not this).
    bool focused() const { return focused_; }
    bool FocusLost() const { return focusLost_; }

    // ---- feeding (applied at the next BeginFrame, in call order)
    void FeedPointer(PointerKind kind, float x, float y);
    void FeedFocus(bool focused);
    void FeedKey(const std::string& name, bool down);
    void FeedAxis(const std::string& name, float value);

    // Plays a script: each event is applied in the first frame whose unscaled time reaches it.
    // A second script is merged with what is left of the first.
    void Play(const InputScript& script);
    bool scriptFinished() const { return nextScriptEvent_ >= script_.size(); }

    // Turns an object path into the screen point a scripted click presses (the UI installs it).
    using ClickResolver = std::function<std::optional<Vec2>(const std::string& path)>;
    void SetClickResolver(ClickResolver resolver) { clickResolver_ = std::move(resolver); }

private:
    struct Fed {
        enum class Kind { Pointer, Key, Axis, Focus } kind = Kind::Pointer;
        PointerKind pointer = PointerKind::Down;
        Vec2 position;
        std::string name;
        bool down = false;
        float value = 0;
    };
    void Apply(const Fed& f);
    void ApplyPointer(PointerKind kind, Vec2 position);
    void ApplyKey(const std::string& key, bool down);
    void ApplyScriptEvent(const ScriptEvent& e);
    float KeyAxis(const char* plus1, const char* plus2, const char* minus1, const char* minus2) const;

    World& world_;
    std::vector<Fed> pending_;
    std::vector<ScriptEvent> script_;
    size_t nextScriptEvent_ = 0;
    ClickResolver clickResolver_;

    bool pointerDown_ = false, pointerHeld_ = false, pointerUp_ = false;
    bool focused_ = true, focusLost_ = false;
    Vec2 pointerPosition_;
    std::vector<PointerSample> pointerEvents_;
    std::set<std::string> keysHeld_, keysDown_, keysUp_;
    std::vector<std::string> tapped_;  // released at the start of the next frame
    float horizontal_ = 0, vertical_ = 0;
    mutable std::set<std::string> unknownAxesLogged_;
};

}  // namespace engine
