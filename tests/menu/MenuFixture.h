// Builders shared by the menu tests: a headless World on the null audio output with one
// screen-overlay canvas (1080 x 1920 reference units on a 1080 x 1920 screen, so units are
// pixels), rectangles, buttons and the scene object tagged "sceneObj".
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "engine/audio/Audio.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace menu_test {
using namespace engine;

inline WorldOptions NullAudio(WorldOptions o = {}) {
    Audio::SelectOutput(AudioOutput::Null);  // only the first call in the process counts
    return o;
}

struct MenuFixture : ::testing::Test {
    explicit MenuFixture(WorldOptions o = {}) : tw(NullAudio(o)) {}
    testing_support::TestWorld tw;
    World& world() { return *tw; }
    RectTransform* canvasRect = nullptr;

    RectTransform& Rect(const std::string& name, Transform* parent) {
        Ref<SceneObject> o = tw->CreateObject(name, parent);
        return static_cast<RectTransform&>(o->ReplaceTransform(std::make_unique<RectTransform>()));
    }
    RectTransform& Canvas() {
        if (canvasRect) return *canvasRect;
        canvasRect = &Rect("Canvas", nullptr);
        auto& c = canvasRect->object().AddComponent<engine::Canvas>();
        c.referenceResolution = {1080, 1920};
        c.matchWidthOrHeight = 1;
        return *canvasRect;
    }
    // A rectangle anchored and pivoted at its lower-left corner, at a fixed place.
    RectTransform& Box(const std::string& name, Transform& parent, Vec2 at, Vec2 size) {
        RectTransform& rt = Rect(name, &parent);
        rt.setAnchorMin({0, 0});
        rt.setAnchorMax({0, 0});
        rt.setPivot({0, 0});
        rt.setSizeDelta(size);
        rt.setAnchoredPosition(at);
        return rt;
    }
    Button& MakeButton(const std::string& name, Vec2 at, Vec2 size = {200, 100}) {
        RectTransform& rt = Box(name, Canvas(), at, size);
        rt.object().AddComponent<UIImage>();
        return rt.object().AddComponent<Button>();
    }
    SceneObject& SceneObj() {
        if (SceneObject* s = world().FindWithTag("sceneObj")) return *s;
        Ref<SceneObject> o = tw->CreateObject("SceneObj");
        o->setTag("sceneObj");
        return *o;
    }
    // A click at a screen point, as a finger gives it: down in one frame, up in the next.
    void Tap(Vec2 p) {
        Input& in = world().GetSystem<Input>();
        in.FeedPointer(PointerKind::Down, p.x, p.y);
        tw.Frames(1);
        in.FeedPointer(PointerKind::Up, p.x, p.y);
        tw.Frames(1);
    }
    bool Logged(const std::string& s) { return world().log().Contains(s); }
};

}  // namespace menu_test
