// A headless World with one screen-overlay canvas and helpers to build rectangles under it.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UI.h"
#include "engine/ui/UiTypes.h"

namespace engine {

// Gives each test its own world in a temporary folder, plus helpers that build UI in it and feed
// it pointer events. MakeRect creates an object and swaps its transform for a RectTransform;
// MakeCanvas and Box build on that, and ImageBox builds on Box. The builders run no frame, so a
// test calls world.Frame before it reads the layout. Press, Move and Release each feed one event
// and then run a frame, so its effects can be checked straight after the call.
inline void ExpectNear(Vec2 got, Vec2 want, const std::string& what, float tol = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
}

// A scene-bindable counter; registered so scene files can name it.
class ClickCounter : public Behaviour {
public:
    static constexpr const char* kTypeName = "ClickCounter";
    const char* TypeName() const override { return kTypeName; }
    void Bindings(BindingVisitor& v) override {
        v("Count", &ClickCounter::Count);
        v("Add", &ClickCounter::Add);
    }
    void Count() { ++count; }
    void Add(int n) { count += n; }
    int count = 0;
};

// The UI library's types and the counter.
inline void RegisterUiTestTypes(TypeRegistry& types) {
    types.Include(RegisterUiTypes);
    types.Add<ClickCounter>();
}

class UiFixture : public ::testing::Test {
protected:
    static WorldOptions Options(const std::string& dir) {
        WorldOptions o;
        o.dataDir = dir;
        o.gameDir = dir + "/game";
        o.captureLog = true;
        o.logToStderr = false;
        o.types = {RegisterUiTestTypes};
        o.screenWidth = 1080;
        o.screenHeight = 1920;
        return o;
    }
    // The process id and the test name keep test programs running at the same time out of each
    // other's folders.
    std::string dir =
        (std::filesystem::temp_directory_path() /
         ("ui_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name()))
            .string();
    // Members are initialised in the order they are declared: dir must come before world, which is
    // built from it, and world before input, which refers into it.
    World world{Options(dir)};
    Input& input = world.GetSystem<Input>();

    // Runs before the fixture's members are destroyed, so the world still exists while its folder
    // is removed.
    void TearDown() override { std::filesystem::remove_all(dir); }

    RectTransform& MakeRect(const std::string& name, Transform* parent) {
        Ref<SceneObject> o = world.CreateObject(name, parent);
        // The cast relies on ReplaceTransform returning the transform it was just given.
        return static_cast<RectTransform&>(o->ReplaceTransform(std::make_unique<RectTransform>()));
    }
    // A canvas scaled from 1080 x 1920 reference units, matching the height.
    Canvas& MakeCanvas(const std::string& name, int sortingOrder = 0) {
        RectTransform& rt = MakeRect(name, nullptr);
        Canvas& c = rt.object().AddComponent<Canvas>();
        c.referenceResolution = {1080, 1920};
        c.matchWidthOrHeight = 1;
        c.sortingOrder = sortingOrder;
        return c;
    }
    // A rectangle at a fixed place: anchored and pivoted at its lower-left corner.
    RectTransform& Box(const std::string& name, Transform& parent, Vec2 at, Vec2 size) {
        // With both anchors on one point, sizeDelta is the size itself. At {100, 200} with size
        // {300, 400} the box spans x 100 to 400 and y 200 to 600 in the parent's units.
        RectTransform& rt = MakeRect(name, &parent);
        rt.setAnchorMin({0, 0});
        rt.setAnchorMax({0, 0});
        rt.setPivot({0, 0});
        rt.setSizeDelta(size);
        rt.setAnchoredPosition(at);
        return rt;
    }
    UIImage& ImageBox(const std::string& name, Transform& parent, Vec2 at, Vec2 size) {
        return Box(name, parent, at, size).object().AddComponent<UIImage>();
    }
    void Press(float x, float y) {
        input.FeedPointer(PointerKind::Down, x, y);
        world.Frame(1.0 / 60);
    }
    void Move(float x, float y) {
        input.FeedPointer(PointerKind::Move, x, y);
        world.Frame(1.0 / 60);
    }
    void Release(float x, float y) {
        input.FeedPointer(PointerKind::Up, x, y);
        world.Frame(1.0 / 60);
    }
};

}  // namespace engine
