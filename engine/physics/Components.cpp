// Collider and RigidBody components: their registration with PhysicsWorld, shapes and bounds.
// Template objects never register; bodies out of the simulation keep their velocities here.
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

namespace engine {

namespace {
Vec3 AbsV(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float MaxOf(Vec3 v) { return std::max({v.x, v.y, v.z}); }
Vec3 Axis(int d) { return d == 0 ? Vec3::Right() : (d == 2 ? Vec3::Forward() : Vec3::Up()); }
float Along(Vec3 v, int d) { return d == 0 ? v.x : (d == 2 ? v.z : v.y); }
// Larger of the two components perpendicular to axis d, used as the scale of a capsule's radius.
float Across(Vec3 v, int d) { return d == 0 ? std::max(v.y, v.z) : (d == 2 ? std::max(v.x, v.y) : std::max(v.x, v.z)); }
// Half size on each world axis of a box with these local half sizes, rotated by q.
Vec3 RotatedExtents(Quat q, Vec3 h) {
    // Each rotated local axis adds its absolute share to every world axis: half sizes of 1 turned
    // 45 degrees about z reach 0.707 + 0.707 = 1.414 along x.
    Vec3 ex = AbsV(q * Vec3::Right()), ey = AbsV(q * Vec3::Up()), ez = AbsV(q * Vec3::Forward());
    return ex * h.x + ey * h.y + ez * h.z;
}
// Null while the world has no PhysicsWorld, so callers test the result.
PhysicsWorld* Existing(const Component& c) { return c.world().FindSystem<PhysicsWorld>(); }
}  // namespace

// ---------------------------------------------------------------- Collider

void Collider::setIsTrigger(bool on) {
    if (isTrigger_ == on) return;
    isTrigger_ = on;
    Changed();
}
void Collider::setCenter(Vec3 c) {
    center_ = c;
    Changed();
}
void Collider::Changed() {
    // An unregistered collider has nothing to update: registering marks its object too, and the
    // rebuild reads the fields as they are then. MarkChanged only queues the object; its Bullet
    // objects are remade at the next step or raycast.
    if (registered_)
        if (auto* p = Existing(*this)) p->MarkChanged(object());
}
void Collider::OnEnable() {
    if (!object().isTemplate()) world().GetSystem<PhysicsWorld>().Register(*this);
}
void Collider::OnDisable() {
    // Drops the Bullet objects of the whole object at once, so none keeps a pointer to this
    // collider; the remaining components are rebuilt later.
    if (auto* p = Existing(*this)) p->Unregister(*this);
}
void Collider::OnDestroy() { OnDisable(); }
void Collider::OnLayerChanged() {
    // A layer change needs no new shape, only re-entry into the broadphase with another group and
    // mask.
    if (registered_)
        if (auto* p = Existing(*this)) p->LayerChanged(object());
}

RigidBody* Collider::attachedRigidBody() const { return GetComponent<RigidBody>(); }

Bounds Collider::bounds() const {
    ShapeDesc d = shape();
    const Transform& t = transform();
    Vec3 s = t.lossyScale();
    Vec3 as = AbsV(s);
    Quat q = t.rotation();
    Bounds b;
    // The signed scale is applied before the rotation, the same order PhysicsWorld uses to place
    // body-less colliders.
    b.center = t.position() + q * Scale(d.center, s);
    switch (d.kind) {
        case ShapeDesc::Kind::Box: b.extents = RotatedExtents(q, Scale(AbsV(d.halfExtents), as)); break;
        case ShapeDesc::Kind::Sphere: {
            float r = std::fabs(d.radius) * MaxOf(as);
            b.extents = {r, r, r};
            break;
        }
        case ShapeDesc::Kind::Capsule: {
            float r = std::fabs(d.radius) * Across(as, d.direction);
            // Half the length of the capsule's core segment, zero when the height is less than two
            // radii, which leaves a sphere. Height 2, radius 0.5 and scale (1, 2, 1) along y give
            // r = 0.5 and half = 1.5, so an upright capsule extends 2 along y.
            float half = std::max(std::fabs(d.height) * Along(as, d.direction) * 0.5f - r, 0.0f);
            b.extents = AbsV(q * Axis(d.direction)) * half + Vec3{r, r, r};
            break;
        }
        case ShapeDesc::Kind::Cylinder: {
            float r = std::fabs(d.radius);
            float hh = std::fabs(d.height) * 0.5f;
            // The cylinder is bounded through its enclosing local box, so the result can be larger
            // than the cylinder: a turn of 45 degrees about its own axis widens it to 1.414 radii.
            Vec3 local = d.direction == 0 ? Vec3{hh, r, r} : (d.direction == 2 ? Vec3{r, r, hh} : Vec3{r, hh, r});
            b.extents = RotatedExtents(q, Scale(local, as));
            break;
        }
    }
    return b;
}

ShapeDesc BoxCollider::shape() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Box;
    d.center = center_;
    // Left unscaled; bounds() and PhysicsWorld apply the object's scale themselves.
    d.halfExtents = size_ * 0.5f;
    return d;
}
ShapeDesc SphereCollider::shape() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Sphere;
    d.center = center_;
    d.radius = radius_;
    return d;
}
ShapeDesc AxialCollider::AxialShape(ShapeDesc::Kind kind) const {
    ShapeDesc d;
    d.kind = kind;
    d.center = center_;
    d.radius = radius_;
    d.height = height_;
    // Any direction outside 0 to 2 falls back to the y axis.
    d.direction = (direction_ >= 0 && direction_ <= 2) ? direction_ : 1;
    return d;
}

// ---------------------------------------------------------------- RigidBody

void RigidBody::Changed() {
    if (registered_)
        if (auto* p = Existing(*this)) p->MarkChanged(object());
}
void RigidBody::setMass(float m) {
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(m > 0)) {
        world().log().Warning("RigidBody: mass must be positive, kept " + std::to_string(mass_) + " on " + name());
        return;
    }
    mass_ = m;
    Changed();
}
void RigidBody::setIsKinematic(bool on) {
    // Setting the same value again must not reach the reset below, which would wipe a velocity
    // given to a kinematic body since.
    if (isKinematic_ == on) return;
    isKinematic_ = on;
    // A kinematic body is still until code gives it a velocity, which it keeps on turning dynamic.
    if (on) velocity_ = angularVelocity_ = Vec3{};
    Changed();
}
void RigidBody::setUseGravity(bool on) {
    if (useGravity_ == on) return;
    useGravity_ = on;
    Changed();
}
void RigidBody::setDrag(float d) {
    // Only the lower limit is held here; the value is clamped to at most 1 when the Bullet body is
    // built.
    drag_ = std::max(d, 0.0f);
    Changed();
}
void RigidBody::setAngularDrag(float d) {
    angularDrag_ = std::max(d, 0.0f);
    Changed();
}

Vec3 RigidBody::velocity() const {
    PhysicsWorld::BodyState state;
    // Bullet holds the current velocity of a simulated dynamic body; the stored one answers when
    // there is no body yet.
    if (auto* p = Existing(*this); p && p->ReadBody(*this, state)) return state.velocity;
    return velocity_;
}
void RigidBody::setVelocity(Vec3 v) {
    // Stored as well as written, because WriteBody ignores kinematic and unbuilt bodies, and the
    // next build of a dynamic body starts from the stored value.
    velocity_ = v;
    if (auto* p = Existing(*this)) p->WriteBody(*this, PhysicsWorld::BodyWrite::Velocity(v));
}
Vec3 RigidBody::angularVelocity() const {
    PhysicsWorld::BodyState state;
    if (auto* p = Existing(*this); p && p->ReadBody(*this, state)) return state.angularVelocity;
    return angularVelocity_;
}
void RigidBody::setAngularVelocity(Vec3 w) {
    angularVelocity_ = w;
    if (auto* p = Existing(*this)) p->WriteBody(*this, PhysicsWorld::BodyWrite::AngularVelocity(w));
}

void RigidBody::AddForce(Vec3 f, ForceMode mode) {
    if (auto* p = Existing(*this); p && entry_) return p->PushBody(*this, f, false, mode);
    // Not simulated yet: only changes of velocity can be kept for later.
    if (isKinematic_) return;
    // An impulse of 10 on mass 2 adds 5 to the velocity; the floor on the mass prevents division
    // by zero. Force and Acceleration are dropped, since they act over a step.
    if (mode == ForceMode::Impulse) velocity_ += f / std::max(mass_, 1e-4f);
    else if (mode == ForceMode::VelocityChange) velocity_ += f;
}
void RigidBody::AddTorque(Vec3 t, ForceMode mode) {
    // Unlike AddForce, nothing is kept for later when there is no body, whatever the mode.
    if (auto* p = Existing(*this); p && entry_) p->PushBody(*this, t, true, mode);
}
void RigidBody::MovePosition(Vec3 p) {
    // Tells the next sync that this move is a sweep, so a kinematic body gets a speed from it and
    // pushes what it meets. A dynamic body is teleported all the same.
    swept_ = true;
    transform().setPosition(p);
}
void RigidBody::MoveRotation(Quat q) {
    swept_ = true;
    transform().setRotation(q);
}

bool RigidBody::IsSleeping() const {
    PhysicsWorld::BodyState state;
    if (auto* p = Existing(*this); p && p->ReadBody(*this, state)) return state.sleeping;
    return false;
}
void RigidBody::WakeUp() {
    if (auto* p = Existing(*this)) p->WriteBody(*this, PhysicsWorld::BodyWrite::WakeUp());
}
void RigidBody::Sleep() {
    // Also zeroes the velocities of a dynamic body in Bullet; without one it does nothing.
    if (auto* p = Existing(*this)) p->WriteBody(*this, PhysicsWorld::BodyWrite::Sleep());
}

void RigidBody::OnEnable() {
    if (!object().isTemplate()) world().GetSystem<PhysicsWorld>().Register(*this);
}
void RigidBody::OnDisable() {
    // Removing a dynamic body first copies its Bullet velocities back to this component, so
    // enabling it again resumes the motion.
    if (auto* p = Existing(*this)) p->Unregister(*this);
}
void RigidBody::OnDestroy() { OnDisable(); }
void RigidBody::OnLayerChanged() {
    if (registered_)
        if (auto* p = Existing(*this)) p->LayerChanged(object());
}

}  // namespace engine
