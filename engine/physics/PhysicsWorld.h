// The physics system of one World (world.GetSystem<PhysicsWorld>()), on Bullet: gravity, the
// fixed step with transform sync, 32 layers with a collision matrix, 3D and 2D trigger call-backs
// and ray casts. Triggers report overlaps with every collider whose layer collides with theirs,
// with or without rigid bodies; call-backs are queued during a step and handed out after it.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/core/Math.h"
#include "engine/core/World.h"

namespace engine {

class Collider;
class Collider2D;
class RigidBody;
enum class ForceMode : int;

constexpr int kLayerCount = 32;
using LayerMatrix = std::array<uint32_t, kLayerCount>;  // bit b of row a: layer a collides with b

struct RaycastHit {
    Collider* collider = nullptr;
    Vec3 point;
    Vec3 normal;
    float distance = 0;
};

class PhysicsWorld final : public System {
public:
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;
    SystemOrder order() const override { return SystemOrder::Physics; }

    // ---- System hooks
    void FixedStep(double dt) override;  // sync, step, write back, trigger call-backs
    void BeforeSceneUnload() override;   // the next scene starts from the world's matrix
    void OnObjectDestroyed(Object& o) override;

    Vec3 gravity() const;
    void setGravity(Vec3 g);

    // ---- layers. A pair collides (and triggers) only when both rows allow it. Changes take
    // effect at the next step. The matrix in force starts as the world's and is replaced by
    // SetLayerMatrix (a scene's), until the scene is unloaded.
    void SetLayerCollision(int a, int b, bool collide);  // both directions
    bool GetLayerCollision(int a, int b) const;
    void SetLayerMatrix(const uint32_t masks[kLayerCount]);
    void SetLayerMatrix(const LayerMatrix& masks) { SetLayerMatrix(masks.data()); }
    const LayerMatrix& layerMatrix() const;
    // The world's own matrix (every layer collides with every layer unless set).
    void SetWorldLayerMatrix(const LayerMatrix& masks);
    const LayerMatrix& worldLayerMatrix() const;

    // Closest solid collider (triggers too when asked) along the ray, among layers in layerMask.
    bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit, uint32_t layerMask = 0xFFFFFFFFu,
                 bool includeTriggers = false);

    // Figures for tests and tools.
    int bodyCount() const;  // rigid bodies in the simulation
    int collisionObjectCount() const;
    int activeBodyCount() const;   // dynamic bodies awake
    int restingBodyCount() const;  // dynamic bodies asleep, held as static shapes
    uint64_t stepCount() const;

    struct Impl;

private:
    // The physics components' own calls; nothing else reaches into the simulation.
    friend class Collider;
    friend class Collider2D;
    friend class RigidBody;

    // A change to a registered body's Bullet state: a velocity left empty keeps its value.
    struct BodyWrite {
        std::optional<Vec3> velocity;
        std::optional<Vec3> angularVelocity;
        enum class Wake { Wake, Sleep } wake = Wake::Wake;  // Sleep also stills it
        static BodyWrite Velocity(Vec3 v) {
            BodyWrite w;
            w.velocity = v;
            return w;
        }
        static BodyWrite AngularVelocity(Vec3 a) {
            BodyWrite w;
            w.angularVelocity = a;
            return w;
        }
        static BodyWrite WakeUp() { return {}; }
        static BodyWrite Sleep() {
            BodyWrite w;
            w.wake = Wake::Sleep;
            return w;
        }
    };
    struct BodyState {
        Vec3 velocity;
        Vec3 angularVelocity;
        bool sleeping = false;
    };

    void Register(Collider& c);
    void Unregister(Collider& c);
    void Register(RigidBody& b);
    void Unregister(RigidBody& b);
    void MarkChanged(SceneObject& o);   // shape, trigger flag or body settings changed
    void LayerChanged(SceneObject& o);  // its layer or its parent changed
    void Register(Collider2D& c);
    void Unregister(Collider2D& c);
    // Reads a registered body's Bullet state; false when it has none yet.
    bool ReadBody(const RigidBody& b, BodyState& out) const;
    void WriteBody(RigidBody& b, const BodyWrite& change);
    void PushBody(RigidBody& b, Vec3 v, bool torque, ForceMode mode);

    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
