// Rigid body component: mass, kinematic flag, gravity, damping, velocities and forces.
// A body is shaped by the solid colliders on its own object (not its children's). A dynamic body
// writes its pose back to its transform after each step; a kinematic one follows its transform.
// Velocities are the body's own: a kinematic body's moves never become its velocity.
#pragma once
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class PhysicsWorld;

enum class ForceMode : int { Force, Impulse, VelocityChange, Acceleration };

class RigidBody : public Component {
public:
    static constexpr const char* kTypeName = "RigidBody";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override {
        v("mass", mass_);
        v("isKinematic", isKinematic_);
        v("useGravity", useGravity_);
        v("drag", drag_);
        v("angularDrag", angularDrag_);
    }

    float mass() const { return mass_; }
    void setMass(float m);
    bool isKinematic() const { return isKinematic_; }
    void setIsKinematic(bool on);
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool on);
    float drag() const { return drag_; }
    float angularDrag() const { return angularDrag_; }
    void setDrag(float d);
    void setAngularDrag(float d);

    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    Vec3 angularVelocity() const;  // radians per second
    void setAngularVelocity(Vec3 w);

    // Forces last one step; impulses and velocity changes act at once.
    void AddForce(Vec3 f, ForceMode mode = ForceMode::Force);
    void AddTorque(Vec3 t, ForceMode mode = ForceMode::Force);
    // Moves the transform; the body follows before the next step. A kinematic body moved this way
    // sweeps and pushes what it meets; setting its transform (or moving its parent) teleports it.
    void MovePosition(Vec3 p);
    void MoveRotation(Quat q);

    bool IsSleeping() const;
    void WakeUp();
    void Sleep();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnLayerChanged() override;

private:
    friend class PhysicsWorld;
    void Changed();

    float mass_ = 1;
    bool isKinematic_ = false;
    bool useGravity_ = true;
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    // Kept while the body is out of the simulation or kinematic, applied when it turns dynamic.
    Vec3 velocity_{};
    Vec3 angularVelocity_{};
    bool swept_ = false;  // the next pose change came from MovePosition or MoveRotation
    bool registered_ = false;
    void* entry_ = nullptr;
};

}  // namespace engine
