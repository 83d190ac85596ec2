// A world with one layout tool (moved and turned, so local and world space differ) and a
// template object far away; helpers read the copies back and tap keys through the Input system.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Codes/layout/DaireselDizici.h"
#include "TestWorld.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"

namespace layout_test {

using engine::Ref;
using engine::SceneObject;
using engine::Vec3;

inline void ExpectNear(Vec3 got, Vec3 want, const std::string& what, float tol = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// The behaviours the layout tests define for themselves (LayoutRebuildTest.cpp).
void RegisterLayoutTestTypes(engine::TypeRegistry& types);
inline engine::WorldOptions LayoutOptions() {
    engine::WorldOptions o;
    o.types = {RegisterLayoutTestTypes};
    return o;
}

class LayoutFixture : public ::testing::Test {
protected:
    testing_support::TestWorld tw{LayoutOptions()};
    Ref<SceneObject> sablon;
    Ref<SceneObject> tool;
    DaireselDizici* dizici = nullptr;

    void SetUp() override {
        sablon = tw->CreateObject("Kutu");
        sablon->transform().setPosition({50, 7, 50});
        tool = tw->CreateObject("Dizici");
        tool->transform().setPosition({4, 1, -3});
        tool->transform().setEulerAngles({0, 30, 0});
        dizici = &tool->AddComponent<DaireselDizici>();
        dizici->pref = sablon;
    }

    engine::Input& input() { return tw->GetSystem<engine::Input>(); }
    // Pressed in the next frame, released after it.
    void Tap(const std::string& key) {
        input().FeedKey(key, true);
        tw.Frames(1);
        input().FeedKey(key, false);
    }
    std::vector<SceneObject*> Copies() const { return tool->children(); }
    std::vector<Vec3> Local() const {
        std::vector<Vec3> out;
        for (SceneObject* c : tool->children()) out.push_back(c->transform().localPosition());
        return out;
    }
    void ExpectLocal(const std::vector<Vec3>& want, float tol = 1e-4f) {
        std::vector<Vec3> got = Local();
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) ExpectNear(got[i], want[i], "copy " + std::to_string(i), tol);
    }
};

}  // namespace layout_test
