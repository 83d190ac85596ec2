// A level-like world (N boxes resting on a floor, 3 trigger volumes sweeping over them): our
// fixed step (sync, Bullet step, write-back, trigger call-backs) against a bare Bullet world of
// the same bodies stepped with stepSimulation in the same run. Counters: ratio and ns per body.
// Both sides: btDbvtBroadphase, btSequentialImpulseConstraintSolver, 0.02 s steps with no
// substeps, sleeping on, bounds refresh of sleeping bodies off (setForceUpdateAllAabbs(false)),
// the trigger volumes kinematic without contact response. BM_Awake keeps 30 % of the bodies awake
// on both sides (ours through RigidBody::WakeUp, bare through activate); BM_Growth times our
// step at 1,000 and 10,000 bodies in the same iterations.
// A game steps one world over and over, so each world runs a block of steps in a row and the
// first step of a block (which pays for the other world having filled the caches) is not timed.
// Stepping the two worlds in turn, step by step, timed ours cold: 0.78-1.69 ms where the same
// world alone steps in 0.35-0.51 ms.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

using namespace engine;

namespace {

constexpr float kStep = 0.02f;
constexpr float kSpacing = 1.5f;

struct Counter : Behaviour {
    const char* TypeName() const override { return "Counter"; }
    int events = 0;
    void OnTriggerEnter(Collider&) override { ++events; }
    void OnTriggerStay(Collider&) override { ++events; }
    void OnTriggerLeave(Collider&) override { ++events; }
};

Vec3 GridPos(int i, int side) {
    float half = side * kSpacing * 0.5f;
    return {(i % side) * kSpacing - half, 0.5f, (i / side) * kSpacing - half};
}

Vec3 TriggerPos(int k, int step, int side) {
    float r = side * kSpacing * 0.3f;
    float a = step * 0.01f + k * 2.1f;
    return {r * std::cos(a), 1.0f, r * std::sin(a)};
}

struct Ours {
    std::unique_ptr<World> world;
    std::vector<SceneObject*> triggers;
    std::vector<RigidBody*> bodies;
    PhysicsWorld* physics = nullptr;
    int side = 0;

    explicit Ours(int n) {
        WorldOptions o;
        o.types = {engine::RegisterPhysicsTypes};
        o.dataDir = (std::filesystem::temp_directory_path() / "sinkhole-bench-physics").string();
        o.logToStderr = false;
        world = std::make_unique<World>(o);
        physics = &world->GetSystem<PhysicsWorld>();
        side = static_cast<int>(std::ceil(std::sqrt(n)));
        SceneObject& floor = *world->CreateObject("Floor");
        floor.transform().setPosition({0, -0.5f, 0});
        floor.AddComponent<BoxCollider>().setSize({side * kSpacing + 10, 1, side * kSpacing + 10});
        for (int i = 0; i < n; ++i) {
            SceneObject& b = *world->CreateObject("Box");
            b.transform().setPosition(GridPos(i, side));
            b.AddComponent<BoxCollider>();
            bodies.push_back(&b.AddComponent<RigidBody>());
        }
        for (int k = 0; k < 3; ++k) {
            SceneObject& t = *world->CreateObject("Zone");
            t.transform().setPosition(TriggerPos(k, 0, side));
            auto& c = t.AddComponent<BoxCollider>();
            c.setSize({6, 2, 6});
            c.setIsTrigger(true);
            t.AddComponent<Counter>();
            triggers.push_back(&t);
        }
    }
    void Step(int step) {
        for (int k = 0; k < 3; ++k)
            triggers[static_cast<size_t>(k)]->transform().setPosition(TriggerPos(k, step, side));
        physics->FixedStep(kStep);
    }
};

struct Bare {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dyn{&dispatcher, &broadphase, &solver, &config};
    btBoxShape floorShape{btVector3(1, 0.5f, 1)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    btBoxShape zoneShape{btVector3(3, 1, 3)};
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<btCollisionObject*> zones;
    std::vector<btRigidBody*> bodies;
    int side = 0;

    explicit Bare(int n) {
        dyn.setGravity(btVector3(0, -9.81f, 0));
        dyn.setForceUpdateAllAabbs(false);
        side = static_cast<int>(std::ceil(std::sqrt(n)));
        float w = (side * kSpacing + 10) * 0.5f;
        floorShape = btBoxShape(btVector3(w, 0.5f, w));
        auto floor = std::make_unique<btRigidBody>(0, nullptr, &floorShape);
        floor->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        dyn.addRigidBody(floor.get());
        objects.push_back(std::move(floor));
        btVector3 inertia;
        boxShape.calculateLocalInertia(1, inertia);
        for (int i = 0; i < n; ++i) {
            Vec3 p = GridPos(i, side);
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &boxShape, inertia);
            info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
            info.m_angularDamping = 0.05f;
            auto b = std::make_unique<btRigidBody>(info);
            dyn.addRigidBody(b.get());
            bodies.push_back(b.get());
            objects.push_back(std::move(b));
        }
        for (int k = 0; k < 3; ++k) {
            auto z = std::make_unique<btCollisionObject>();
            z->setCollisionShape(&zoneShape);
            z->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
            z->setActivationState(DISABLE_DEACTIVATION);
            dyn.addCollisionObject(z.get());
            zones.push_back(z.get());
            objects.push_back(std::move(z));
        }
    }
    void Step(int step) {
        for (int k = 0; k < 3; ++k) {
            Vec3 p = TriggerPos(k, step, side);
            zones[static_cast<size_t>(k)]->setWorldTransform(
                btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
        }
        dyn.stepSimulation(kStep, 0, kStep);
    }
    ~Bare() {
        for (auto& o : objects) dyn.removeCollisionObject(o.get());
    }
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

constexpr int kBlock = 8;  // steps of one world in a row; the first warms up, untimed

// Runs a block of steps of one side from step `first`, timing all but the first.
template <class StepFn> double Block(int first, StepFn stepFn) {
    double t = 0;
    for (int i = 0; i < kBlock; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        stepFn(first + i);
        auto t1 = std::chrono::steady_clock::now();
        if (i > 0) t += Seconds(t1 - t0);
    }
    return t;
}

// Times both sides over the same steps, a block of one then a block of the other; before()
// runs ahead of each side's step, inside its time.
template <class Before> void Compare(benchmark::State& state, int n, Before before) {
    Ours ours(n);
    Bare bare(n);
    int step = 0;
    // Let both settle onto the floor (and mostly fall asleep) before measuring.
    for (; step < 150; ++step) {
        ours.Step(step);
        bare.Step(step);
    }
    double oursTime = 0, bareTime = 0;
    int measured = 0;
    for (auto _ : state) {
        oursTime += Block(step, [&](int s) {
            before(ours, bare, true);
            ours.Step(s);
        });
        bareTime += Block(step, [&](int s) {
            before(ours, bare, false);
            bare.Step(s);
        });
        step += kBlock;
        measured += kBlock - 1;
    }
    state.counters["ours_ms"] = oursTime / measured * 1e3;
    state.counters["bullet_ms"] = bareTime / measured * 1e3;
    state.counters["ratio"] = oursTime / bareTime;
    state.counters["ours_ns_per_body"] = oursTime / measured / n * 1e9;
    state.counters["awake_bodies"] = ours.physics->activeBodyCount();
    state.counters["resting_bodies"] = ours.physics->restingBodyCount();
}

void BM_LevelStep(benchmark::State& state) {
    Compare(state, static_cast<int>(state.range(0)), [](Ours&, Bare&, bool) {});
}

// 30 % of the bodies kept awake on both sides: the price of waking.
void BM_Awake(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Compare(state, n, [n](Ours& ours, Bare& bare, bool oursSide) {
        for (int i = 0; i < n; i += 10)
            for (int k = i; k < i + 3 && k < n; ++k) {
                if (oursSide) ours.bodies[static_cast<size_t>(k)]->WakeUp();
                else bare.bodies[static_cast<size_t>(k)]->activate(true);
            }
    });
}

// Our step at 1,000 and at 10,000 resting boxes, alternating in one run; "growth" is their ratio.
void BM_Growth(benchmark::State& state) {
    Ours small(1000), large(10000);
    int step = 0;
    for (; step < 150; ++step) {
        small.Step(step);
        large.Step(step);
    }
    double smallTime = 0, largeTime = 0;
    int measured = 0;
    for (auto _ : state) {
        smallTime += Block(step, [&](int s) { small.Step(s); });
        largeTime += Block(step, [&](int s) { large.Step(s); });
        step += kBlock;
        measured += kBlock - 1;
    }
    state.counters["ms_1000"] = smallTime / measured * 1e3;
    state.counters["ms_10000"] = largeTime / measured * 1e3;
    state.counters["growth"] = largeTime / smallTime;
}

}  // namespace

BENCHMARK(BM_LevelStep)->Arg(1000)->Arg(3000)->Arg(10000)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Awake)->Arg(1000)->Arg(10000)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Growth)->Iterations(40)->Unit(benchmark::kMillisecond);
