// Collider components (box, sphere, capsule, cylinder), solid or trigger, and their world bounds.
// A collider's size follows its object's lossy scale; rotation is taken from the object. Colliders
// take part in the simulation through PhysicsWorld from OnEnable to OnDisable.
#pragma once
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class RigidBody;
class PhysicsWorld;

// A world-space axis-aligned box.
struct Bounds {
    Vec3 center;
    Vec3 extents;  // half the size on each axis
    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
    Vec3 size() const { return extents * 2.0f; }
    // Points on the faces count as inside.
    bool Contains(Vec3 p) const {
        return p.x >= center.x - extents.x && p.x <= center.x + extents.x && p.y >= center.y - extents.y &&
               p.y <= center.y + extents.y && p.z >= center.z - extents.z && p.z <= center.z + extents.z;
    }
};

// The collider's shape in its object's local space, before scaling.
struct ShapeDesc {
    enum class Kind { Box, Sphere, Capsule, Cylinder } kind = Kind::Box;
    Vec3 center;
    Vec3 halfExtents{0.5f, 0.5f, 0.5f};  // box
    float radius = 0.5f;                 // sphere, capsule, cylinder
    float height = 1.0f;                 // capsule (end to end), cylinder
    int direction = 1;                   // axis of capsule and cylinder: 0 X, 1 Y, 2 Z
};

class Collider : public Component {
public:
    bool isTrigger() const { return isTrigger_; }
    void setIsTrigger(bool on);
    Vec3 center() const { return center_; }
    void setCenter(Vec3 c);

    // World-space bounds from the object's current pose and scale (no physics step needed).
    Bounds bounds() const;
    // The rigid body on the same object, if any (bodies gather the colliders of their own object).
    RigidBody* attachedRigidBody() const;

    virtual ShapeDesc shape() const = 0;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnLayerChanged() override;

    // Used by PhysicsWorld.
    uint64_t physicsId() const { return id_; }
    bool registeredInPhysics() const { return registered_; }

protected:
    // Scene fields shared by every collider.
    void BaseFields(FieldVisitor& v) {
        v("isTrigger", isTrigger_);
        v("center", center_);
    }
    // Tells the physics world the shape changed.
    void Changed();

    bool isTrigger_ = false;
    Vec3 center_{};

private:
    friend class PhysicsWorld;
    uint64_t id_ = 0;
    bool registered_ = false;
    void* entry_ = nullptr;  // the physics world's record that holds this collider now
};

class BoxCollider : public Collider {
public:
    static constexpr const char* kTypeName = "BoxCollider";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override {
        BaseFields(v);
        v("size", size_);
    }
    Vec3 size() const { return size_; }
    void setSize(Vec3 s) {
        size_ = s;
        Changed();
    }
    ShapeDesc shape() const override;

private:
    Vec3 size_{1, 1, 1};
};

class SphereCollider : public Collider {
public:
    static constexpr const char* kTypeName = "SphereCollider";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override {
        BaseFields(v);
        v("radius", radius_);
    }
    float radius() const { return radius_; }
    void setRadius(float r) {
        radius_ = r;
        Changed();
    }
    ShapeDesc shape() const override;

private:
    float radius_ = 0.5f;
};

// Capsules and cylinders share their description: radius, end-to-end height, axis (0 X, 1 Y, 2 Z).
class AxialCollider : public Collider {
public:
    void Fields(FieldVisitor& v) override {
        BaseFields(v);
        v("radius", radius_);
        v("height", height_);
        v("direction", direction_);
    }
    float radius() const { return radius_; }
    float height() const { return height_; }
    int direction() const { return direction_; }
    void setRadius(float r) {
        radius_ = r;
        Changed();
    }
    void setHeight(float h) {
        height_ = h;
        Changed();
    }
    void setDirection(int d) {
        direction_ = d;
        Changed();
    }

protected:
    ShapeDesc AxialShape(ShapeDesc::Kind kind) const;

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;  // end to end, caps included
    int direction_ = 1;
};

class CapsuleCollider : public AxialCollider {
public:
    static constexpr const char* kTypeName = "CapsuleCollider";
    const char* TypeName() const override { return kTypeName; }
    ShapeDesc shape() const override { return AxialShape(ShapeDesc::Kind::Capsule); }
};

class CylinderCollider : public AxialCollider {
public:
    static constexpr const char* kTypeName = "CylinderCollider";
    const char* TypeName() const override { return kTypeName; }
    ShapeDesc shape() const override { return AxialShape(ShapeDesc::Kind::Cylinder); }
};

}  // namespace engine
