// Shared fixture of the physics tests: a headless World at the 0.02 s fixed step, builders for
// floors, boxes and triggers, and a behaviour that records every trigger call-back it gets.
#pragma once
#include <string>
#include <vector>

#include "TestWorld.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

namespace physics_test {
using namespace engine;

// Writes "<own object> <event> <other object>" into a shared list.
struct Recorder : Behaviour {
    static constexpr const char* kTypeName = "Recorder";
    const char* TypeName() const override { return kTypeName; }
    std::vector<std::string>* out = nullptr;
    void Add(const char* what, const Component& other) { out->push_back(name() + " " + what + " " + other.name()); }
    void OnTriggerEnter(Collider& c) override { Add("enter", c); }
    void OnTriggerStay(Collider& c) override { Add("stay", c); }
    void OnTriggerLeave(Collider& c) override { Add("leave", c); }
    void OnTriggerEnter2D(Collider2D& c) override { Add("enter2d", c); }
    void OnTriggerStay2D(Collider2D& c) override { Add("stay2d", c); }
    void OnTriggerLeave2D(Collider2D& c) override { Add("leave2d", c); }
};

struct PhysicsFixture : ::testing::Test {
    testing_support::TestWorld tw;
    std::vector<std::string> events;

    PhysicsFixture() { tw.dt = 0.02; }
    World& world() { return *tw; }
    PhysicsWorld& physics() { return tw->GetSystem<PhysicsWorld>(); }
    void Steps(int n) { tw.Frames(n); }

    SceneObject& Make(const std::string& name, Vec3 pos, int layer = 0) {
        SceneObject& o = *tw->CreateObject(name);
        o.setLayer(layer);
        o.transform().setPosition(pos);
        return o;
    }
    // Static floor whose top face is at y = 0.
    SceneObject& Floor(int layer = 0) {
        SceneObject& o = Make("Floor", {0, -0.5f, 0}, layer);
        o.AddComponent<BoxCollider>().setSize({40, 1, 40});
        return o;
    }
    SceneObject& Body(const std::string& name, Vec3 pos, int layer = 0, bool kinematic = false) {
        SceneObject& o = Make(name, pos, layer);
        o.AddComponent<BoxCollider>();
        o.AddComponent<RigidBody>().setIsKinematic(kinematic);
        return o;
    }
    SceneObject& Trigger(const std::string& name, Vec3 pos, Vec3 size, int layer = 0) {
        SceneObject& o = Make(name, pos, layer);
        auto& c = o.AddComponent<BoxCollider>();
        c.setSize(size);
        c.setIsTrigger(true);
        return o;
    }
    Recorder& Record(SceneObject& o) {
        auto& r = o.AddComponent<Recorder>();
        r.out = &events;
        return r;
    }
    // Events without the stays, which depend on how many steps an overlap lasted.
    std::vector<std::string> Transitions() const {
        std::vector<std::string> v;
        for (auto& e : events)
            if (e.find(" stay") == std::string::npos) v.push_back(e);
        return v;
    }
    size_t CountOf(const std::string& e) const {
        size_t n = 0;
        for (auto& x : events) n += x == e;
        return n;
    }
};

}  // namespace physics_test
