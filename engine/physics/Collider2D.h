// Screen-object colliders for 2D trigger contacts: axis-aligned boxes and circles in the XY plane
// of their transforms' world positions (pixels for screen objects). Rotation is ignored; there is
// no 2D dynamics, only overlap tests with enter / stay / leave call-backs.
#pragma once
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class PhysicsWorld;

class Collider2D : public Component {
public:
    bool isTrigger() const { return isTrigger_; }
    void setIsTrigger(bool on) { isTrigger_ = on; }
    Vec2 offset() const { return offset_; }
    void setOffset(Vec2 o) { offset_ = o; }

    // Centre in the XY plane, offset scaled by the object's lossy scale.
    Vec2 worldCenter() const;
    bool Overlaps(const Collider2D& other) const;
    virtual bool OverlapPoint(Vec2 p) const = 0;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    uint64_t physicsId() const { return id_; }
    bool registeredInPhysics() const { return registered_; }

protected:
    void BaseFields(FieldVisitor& v) {
        v("isTrigger", isTrigger_);
        v("offset", offset_);
    }
    bool isTrigger_ = false;
    Vec2 offset_{};

private:
    friend class PhysicsWorld;
    uint64_t id_ = 0;
    bool registered_ = false;
};

class BoxCollider2D : public Collider2D {
public:
    static constexpr const char* kTypeName = "BoxCollider2D";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override {
        BaseFields(v);
        v("size", size_);
    }
    Vec2 size() const { return size_; }
    void setSize(Vec2 s) { size_ = s; }
    // Half size after scaling.
    Vec2 halfExtents() const;
    bool OverlapPoint(Vec2 p) const override;

private:
    Vec2 size_{1, 1};
};

class CircleCollider2D : public Collider2D {
public:
    static constexpr const char* kTypeName = "CircleCollider2D";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override {
        BaseFields(v);
        v("radius", radius_);
    }
    float radius() const { return radius_; }
    void setRadius(float r) { radius_ = r; }
    float worldRadius() const;
    bool OverlapPoint(Vec2 p) const override;

private:
    float radius_ = 0.5f;
};

}  // namespace engine
