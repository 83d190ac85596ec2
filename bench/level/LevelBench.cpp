// The first level's whole frame (physics, triggers, every behaviour, UI layout; no drawing)
// while a steering script plays it, with the scene as written and with 10x the swallowable
// objects (copies parked beside the field), against a bare Bullet world holding the same
// colliders and bodies, stepped as often, whose hole volumes follow the level's hole.
// Both sides: btDbvtBroadphase, btSequentialImpulseConstraintSolver, 0.02 s steps, sleeping on,
// bounds refresh of sleeping bodies off; the bare world's resting bodies start asleep.
// A game runs one world frame after frame, so the level plays a block of frames, then the bare
// world replays that block's steps with the hole volumes where the level had them; the first
// frame of a block and its steps (the caches still full of the other world) are not timed.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "Codes/CodesTypes.h"
#include "Codes/level/DelikTextTakip.h"
#include "Codes/level/PrefDegiskenler.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

using namespace engine;

namespace {

constexpr int kFrames = 900;  // 15 s of play at 60 frames a second
constexpr double kDt = 1.0 / 60.0;
constexpr int kBlock = 30;  // frames of one world in a row

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }
btVector3 Bt(Vec3 v) { return {v.x, v.y, v.z}; }
btTransform Pose(const Collider& c) {
    Quat q = c.transform().rotation();
    Vec3 p = c.transform().position() + q * Scale(c.center(), c.transform().lossyScale());
    return btTransform(btQuaternion(q.x, q.y, q.z, q.w), Bt(p));
}

// The same colliders in a bare Bullet world: layers as groups and masks, triggers without
// contact response, kinematic bodies as kinematic, the hole's own volumes following the hole.
struct Bare {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dyn{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<std::pair<btCollisionObject*, Collider*>> followers;

    Bare(World& world, SceneObject& hole) {
        dyn.setGravity(btVector3(0, -9.81f, 0));
        dyn.setForceUpdateAllAabbs(false);
        const LayerMatrix& m = world.GetSystem<PhysicsWorld>().layerMatrix();
        for (Collider* c : world.FindComponents<Collider>(true)) {
            ShapeDesc d = c->shape();
            Vec3 s = c->transform().lossyScale();
            std::unique_ptr<btCollisionShape> shape;
            if (d.kind == ShapeDesc::Kind::Sphere)
                shape = std::make_unique<btSphereShape>(d.radius * std::max({s.x, s.y, s.z}));
            else if (d.kind == ShapeDesc::Kind::Cylinder)
                shape =
                    std::make_unique<btCylinderShape>(btVector3(d.radius * s.x, d.height * 0.5f * s.y, d.radius * s.z));
            else shape = std::make_unique<btBoxShape>(Bt(Scale(d.halfExtents, s)));
            bool follows = c->object().transform().IsChildOf(hole.transform()) || &c->object() == &hole;
            std::unique_ptr<btCollisionObject> o;
            RigidBody* rb = c->attachedRigidBody();
            if (rb) {
                auto body = std::make_unique<btRigidBody>(0, nullptr, shape.get());
                body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
                o = std::move(body);
            } else {
                o = std::make_unique<btCollisionObject>();
                o->setCollisionShape(shape.get());
            }
            if (c->isTrigger())
                o->setCollisionFlags(o->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
            if (follows) o->setCollisionFlags(o->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            o->setWorldTransform(Pose(*c));
            int layer = c->object().layer();
            int group = static_cast<int>(1u << layer), mask = static_cast<int>(m[static_cast<size_t>(layer)]);
            if (auto* b = btRigidBody::upcast(o.get())) dyn.addRigidBody(b, group, mask);
            else dyn.addCollisionObject(o.get(), group, mask);
            if (follows) {
                o->setActivationState(DISABLE_DEACTIVATION);
                followers.push_back({o.get(), c});
            } else {
                o->forceActivationState(ISLAND_SLEEPING);
            }
            shapes.push_back(std::move(shape));
            objects.push_back(std::move(o));
        }
    }
    ~Bare() {
        for (auto& o : objects) dyn.removeCollisionObject(o.get());
    }
    using Poses = std::vector<btTransform>;
    Poses FollowerPoses() const {
        Poses p;
        p.reserve(followers.size());
        for (auto& [o, c] : followers) p.push_back(Pose(*c));
        return p;
    }
    void Step(const Poses& poses) {
        for (size_t i = 0; i < followers.size(); ++i) followers[i].first->setWorldTransform(poses[i]);
        dyn.stepSimulation(0.02f, 0, 0.02f);
    }
};

struct Run {
    std::unique_ptr<World> world;
    SceneObject* hole = nullptr;
    DelikTextTakip* takip = nullptr;
    std::vector<Ref<SceneObject>> swallowables;

    explicit Run(int copies) {
        WorldOptions o;
        o.types = {RegisterCodesTypes};
        o.gameDir = std::string(SINKHOLE_SOURCE_DIR) + "/game";
        o.dataDir = (std::filesystem::temp_directory_path() / "sinkhole-bench-level").string();
        o.logToStderr = false;
        world = std::make_unique<World>(o);
        world->LoadSceneNow(2);
        hole = world->FindWithTag("hole");
        takip = hole->GetComponent<DelikTextTakip>();
        world->Frame(kDt);  // first frames lay out the ring groups
        for (SceneObject* s : world->FindAllWithTag("yutulacakObj")) swallowables.emplace_back(s);
        // Extra copies parked in rows beside the field: they rest as the level's own do.
        size_t original = swallowables.size();
        for (int k = 1; k < copies; ++k)
            for (size_t i = 0; i < original; ++i) {
                SceneObject& src = *swallowables[i];
                Vec3 p = src.transform().position() + Vec3{40.0f * static_cast<float>(k), 0, 0};
                swallowables.emplace_back(
                    world->Instantiate(src, p, src.transform().rotation(), src.transform().parent()));
            }
        world->Frame(kDt);
    }

    // The steering of the level's scripted run: toward the nearest object the hole can take.
    void Steer() {
        Vec3 h = hole->transform().position();
        SceneObject* best = nullptr;
        float bestDistance = 1e9f;
        for (auto& r : swallowables) {
            SceneObject* o = r.get();
            if (!o || o->GetComponent<PrefDegiskenler>()->yenilecegiDelikLevel > takip->delikAktifLevel) continue;
            Vec3 p = o->transform().position();
            if (p.y < -0.2f) continue;
            float d = std::hypot(p.x - h.x, p.z - h.z);
            if (d < bestDistance) {
                bestDistance = d;
                best = o;
            }
        }
        auto& in = world->GetSystem<Input>();
        Vec3 p = best ? best->transform().position() : h;
        float d = std::max(bestDistance, 1e-3f);
        in.FeedAxis("Horizontal", best ? (p.x - h.x) / d : 0);
        in.FeedAxis("Vertical", best ? (p.z - h.z) / d : 0);
    }
};

void BM_LevelFrame(benchmark::State& state) {
    const int copies = static_cast<int>(state.range(0));
    double levelTime = 0, bareTime = 0;
    long frames = 0, steps = 0;
    size_t objects = 0, swallowed = 0;
    for (auto _ : state) {
        Run run(copies);
        Bare bare(*run.world, *run.hole);
        auto& physics = run.world->GetSystem<PhysicsWorld>();
        objects = run.swallowables.size();
        double iterationTime = 0;
        struct Recorded {
            Bare::Poses poses;
            bool timed;
        };
        std::vector<Recorded> block;
        for (int first = 0; first < kFrames; first += kBlock) {
            block.clear();
            for (int f = first; f < std::min(first + kBlock, kFrames); ++f) {
                const bool timed = f != first;
                run.Steer();
                uint64_t before = physics.stepCount();
                auto t0 = std::chrono::steady_clock::now();
                run.world->Frame(kDt);
                auto t1 = std::chrono::steady_clock::now();
                if (timed) iterationTime += Seconds(t1 - t0), ++frames;
                Bare::Poses poses = bare.FollowerPoses();
                for (uint64_t s = before; s < physics.stepCount(); ++s) block.push_back({poses, timed});
            }
            for (const Recorded& r : block) {
                auto t0 = std::chrono::steady_clock::now();
                bare.Step(r.poses);
                auto t1 = std::chrono::steady_clock::now();
                if (r.timed) bareTime += Seconds(t1 - t0), ++steps;
            }
        }
        levelTime += iterationTime;
        swallowed = 0;
        for (auto& r : run.swallowables) swallowed += r ? 0 : 1;
        state.SetIterationTime(iterationTime);
    }
    state.counters["level_ms_per_frame"] = levelTime / static_cast<double>(frames) * 1e3;
    state.counters["bullet_ms_per_frame"] = bareTime / static_cast<double>(frames) * 1e3;
    state.counters["ratio"] = levelTime / bareTime;
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["swallowed"] = static_cast<double>(swallowed);
    state.counters["steps_per_frame"] = static_cast<double>(steps) / static_cast<double>(frames);
}

}  // namespace

BENCHMARK(BM_LevelFrame)->Arg(1)->Arg(10)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
