// Small builders shared by the round tests: a World on the null audio output, text and slider
// objects, and power-up buttons in the shared layout (button → child 1 → child 0 holds the count).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "TestWorld.h"
#include "engine/audio/Audio.h"
#include "engine/core/World.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"

namespace round_test {
using namespace engine;

// The behaviours the round tests define for themselves (TimerTest.cpp).
void RegisterRoundTestTypes(TypeRegistry& types);

struct RoundFixture : ::testing::Test {
    testing_support::TestWorld tw{Options()};

    static WorldOptions Options() {
        Audio::SelectOutput(AudioOutput::Null);  // only the first call in the process counts
        WorldOptions o;
        o.types = {RegisterRoundTestTypes};
        return o;
    }
    World& world() { return *tw; }

    SceneObject& Make(const std::string& name, SceneObject* parent = nullptr) {
        return *tw->CreateObject(name, parent ? &parent->transform() : nullptr);
    }
    Text& MakeText(const std::string& name, const std::string& text, SceneObject* parent = nullptr) {
        auto& t = Make(name, parent).AddComponent<Text>();
        t.text = text;
        return t;
    }
    Slider& MakeSlider(const std::string& name) { return Make(name).AddComponent<Slider>(); }
    // A power-up button whose count text reads `count`; returns the button object.
    SceneObject& Button(const std::string& name, const std::string& count) {
        SceneObject& b = Make(name);
        Make(name + "Icon", &b);
        SceneObject& badge = Make(name + "Badge", &b);
        MakeText(name + "Count", count, &badge);
        return b;
    }
    static std::string& CountOf(SceneObject& button) {
        return button.children()[1]->children()[0]->GetComponent<Text>()->text;
    }
    bool Logged(const std::string& s) { return tw->log().Contains(s); }
};

}  // namespace round_test
