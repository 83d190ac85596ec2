// PhysicsWorld on Bullet: one collision object per trigger or body-less collider, one rigid body
// per RigidBody (shaped by its object's solid colliders). Followers (body-less colliders and
// kinematic bodies) are awake only on steps they moved. A dynamic body asleep and untouched is
// parked: a static shape out of Bullet's lists of objects and bodies (no island, no activation or
// kinematic pass) whose pairs with static and other parked shapes are dropped; the broadphase still
// holds it, so a mover or trigger finds it, and its pairs come back when it is unparked.
// A step visits only what changed: transforms report their moves (TransformWatcher), and awake
// bodies, followers and triggers are kept in lists. Trigger overlaps are read from the narrow
// phase's contact manifolds.
#include "engine/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <unordered_set>

#include "engine/json/JsonValue.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/TriggerPairs.h"

namespace engine {
namespace {

constexpr int kFlagTrigger = 1;
constexpr int kFlagDynamic = 2;
constexpr int kFlagParked = 4;  // a resting dynamic body held as a static shape
constexpr int kFlagMover = 8;   // a kinematic body, or a body-less solid that has moved

btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
Vec3 Abs(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

std::unique_ptr<btCollisionShape> MakeShape(const ShapeDesc& d) {
    const float r = std::max(std::fabs(d.radius), 1e-4f);
    switch (d.kind) {
        case ShapeDesc::Kind::Box: return std::make_unique<btBoxShape>(ToBt(Abs(d.halfExtents)));
        case ShapeDesc::Kind::Sphere: return std::make_unique<btSphereShape>(r);
        case ShapeDesc::Kind::Capsule: {
            float h = std::max(std::fabs(d.height) - 2 * r, 0.0f);
            if (d.direction == 0) return std::make_unique<btCapsuleShapeX>(r, h);
            if (d.direction == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
            return std::make_unique<btCapsuleShape>(r, h);
        }
        case ShapeDesc::Kind::Cylinder: {
            float hh = std::max(std::fabs(d.height) * 0.5f, 1e-4f);
            if (d.direction == 0) return std::make_unique<btCylinderShapeX>(btVector3(hh, r, r));
            if (d.direction == 2) return std::make_unique<btCylinderShapeZ>(btVector3(r, r, hh));
            return std::make_unique<btCylinderShape>(btVector3(r, hh, r));
        }
    }
    return std::make_unique<btSphereShape>(r);
}

// Spheres only scale uniformly in Bullet; give them the largest axis as Bounds does.
btVector3 ScalingFor(ShapeDesc::Kind kind, Vec3 s) {
    Vec3 a = Abs(s);
    if (kind == ShapeDesc::Kind::Sphere) {
        float m = std::max({a.x, a.y, a.z});
        return {m, m, m};
    }
    return ToBt(a);
}

// One Bullet collision object and what it stands for.
struct Entry {
    std::unique_ptr<btCollisionObject> obj;
    btRigidBody* body = nullptr;  // obj, when it is a rigid body
    std::unique_ptr<btCollisionShape> shape;
    std::vector<std::unique_ptr<btCollisionShape>> parts;  // children of a compound
    ShapeDesc::Kind kind = ShapeDesc::Kind::Box;           // of shape, when not a compound
    bool compound = false;
    SceneObject* object = nullptr;
    Transform* transform = nullptr;
    Collider* collider = nullptr;      // body-less entries
    RigidBody* rb = nullptr;           // body entries
    std::vector<Collider*> colliders;  // body entries: compound children in order
    Vec3 center;                       // body-less entries: unscaled offset
    Vec3 scale{1, 1, 1};
    uint64_t version = 0;
    int layer = 0;
    bool dynamic = false;
    bool trigger = false;
    bool fresh = true;  // first step in the world: run the narrow phase once
    bool awake = true;
    bool parked = false;
    bool wakes = false;             // reached this step by something that wakes it
    uint64_t touched = 0;           // last step (plus one) something moving reached it
    uint64_t movedAt = 0;           // the step (plus one) before which code last moved it
    Entry* nextOfObject = nullptr;  // the object's entries are chained from its transform's tag
    int liveAt = -1;                // index in live: dynamic and not parked
    int followerAt = -1;            // index in followers: not dynamic, awake or fresh
    int triggerAt = -1;             // index in triggerList
    float mass = 0;                 // dynamic bodies: restored when a parked body turns dynamic again
    btVector3 inertia{0, 0, 0};
    size_t index = 0;
};

int LayerOf(const SceneObject& o) {
    int l = o.layer();
    return (l >= 0 && l < kLayerCount) ? l : 0;
}

// Lists of entries that know their own place, for O(1) adds and removes (order is not kept).
void ListAdd(std::vector<Entry*>& v, int Entry::*at, Entry& e) {
    if (e.*at >= 0) return;
    e.*at = static_cast<int>(v.size());
    v.push_back(&e);
}
void ListRemove(std::vector<Entry*>& v, int Entry::*at, Entry& e) {
    int i = e.*at;
    if (i < 0) return;
    v[static_cast<size_t>(i)] = v.back();
    v[static_cast<size_t>(i)]->*at = i;
    v.pop_back();
    e.*at = -1;
}

// Neither side can move: a static solid (one never moved) or a parked body.
bool Idle(const btBroadphaseProxy* p) {
    int f = static_cast<const btCollisionObject*>(p->m_clientObject)->getUserIndex();
    return f == 0 || f == kFlagParked;
}

// Broad-phase filter: the layer matrix (through group and mask), and only pairs that can matter:
// one side dynamic or a trigger, never two colliders of one object.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
        int f0 = o0->getUserIndex(), f1 = o1->getUserIndex();
        // A parked body pairs with what can reach it: bodies, triggers, kinematic or moving solids.
        if (!((f0 | f1) & (kFlagTrigger | kFlagDynamic)) &&
            !(((f0 & kFlagParked) && (f1 & kFlagMover)) || ((f1 & kFlagParked) && (f0 & kFlagMover))))
            return false;
        auto* e0 = static_cast<Entry*>(o0->getUserPointer());
        auto* e1 = static_cast<Entry*>(o1->getUserPointer());
        return !(e0 && e1 && e0->object == e1->object);
    }
};

Collider* PartOf(const Entry* e, int index) {
    if (e->collider) return e->collider;
    if (e->colliders.empty()) return nullptr;
    if (e->colliders.size() > 1 && index >= 0 && index < static_cast<int>(e->colliders.size()))
        return e->colliders[static_cast<size_t>(index)];
    return e->colliders.front();
}

// Bullet's world, able to take a parked body out of its per-step loops over bodies (gravity,
// prediction, integration, sleeping) and over collision objects (kinematic state, bounds,
// islands) while its broadphase proxy stays, and to put it back. The lists' order changes, which
// changes a step's results but not their repeatability.
struct BodyWorld : btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void Hold(btRigidBody* b) {
        m_nonStaticRigidBodies.remove(b);  // only awake and kinematic bodies are left there
        int i = b->getWorldArrayIndex();
        if (i >= 0 && i < m_collisionObjects.size() && m_collisionObjects[i] == b) {
            m_collisionObjects.swap(i, m_collisionObjects.size() - 1);
            m_collisionObjects.pop_back();
            if (i < m_collisionObjects.size()) m_collisionObjects[i]->setWorldArrayIndex(i);
        }
        b->setWorldArrayIndex(-1);
    }
    // Many at once: one pass over each list instead of one search each.
    void HoldParked() {
        int kept = 0;
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
            if (!(m_nonStaticRigidBodies[i]->getUserIndex() & kFlagParked))
                m_nonStaticRigidBodies[kept++] = m_nonStaticRigidBodies[i];
        m_nonStaticRigidBodies.resize(kept);
        kept = 0;
        for (int i = 0; i < m_collisionObjects.size(); ++i) {
            btCollisionObject* o = m_collisionObjects[i];
            if (o->getUserIndex() & kFlagParked) {
                o->setWorldArrayIndex(-1);
                continue;
            }
            o->setWorldArrayIndex(kept);
            m_collisionObjects[kept++] = o;
        }
        m_collisionObjects.resize(kept);
    }
    void Release(btRigidBody* b) {
        b->setWorldArrayIndex(m_collisionObjects.size());
        m_collisionObjects.push_back(b);
        m_nonStaticRigidBodies.push_back(b);
    }
};

LayerMatrix AllLayers() {
    LayerMatrix m;
    m.fill(0xFFFFFFFFu);
    return m;
}

}  // namespace

struct PhysicsWorld::Impl final : TransformWatcher {
    explicit Impl(World& w)
        : world(w),
          dispatcher(&config),
          dyn(&dispatcher, &broadphase, &solver, &config),
          triggers(&Behaviour::OnTriggerEnter, &Behaviour::OnTriggerStay, &Behaviour::OnTriggerLeave, "OnTriggerEnter",
                   "OnTriggerStay", "OnTriggerLeave"),
          triggers2d(&Behaviour::OnTriggerEnter2D, &Behaviour::OnTriggerStay2D, &Behaviour::OnTriggerLeave2D,
                     "OnTriggerEnter2D", "OnTriggerStay2D", "OnTriggerLeave2D") {
        dyn.getPairCache()->setOverlapFilterCallback(&filter);
        dyn.setGravity(btVector3(0, -9.81f, 0));
        // We refresh the bounds of whatever we move ourselves; Bullet refreshes awake bodies.
        dyn.setForceUpdateAllAabbs(false);
        worldMatrix = AllLayers();
        matrix = worldMatrix;
    }
    ~Impl() {
        while (!entries.empty()) RemoveEntry(*entries.back());
        for (Collider2D* c : colliders2d) c->registered_ = false;
    }

    World& world;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    BodyWorld dyn;
    PairFilter filter;
    std::vector<std::unique_ptr<Entry>> entries;
    std::vector<Ref<SceneObject>> dirty;
    LayerMatrix worldMatrix{}, matrix{};
    bool matrixDirty = false;
    uint64_t nextId = 1;
    uint64_t steps = 0;
    detail::TriggerPairs<Collider> triggers;
    detail::TriggerPairs<Collider2D> triggers2d;
    std::vector<detail::TriggerPairs<Collider>::Pair> scratch;
    std::vector<detail::TriggerPairs<Collider2D>::Pair> scratch2d;
    std::vector<Collider2D*> colliders2d;  // registration order
    std::vector<Entry*> reachers;          // this step: awake bodies and solid followers that moved
    std::vector<Entry*> parkedNow;
    std::vector<Entry*> live;               // dynamic bodies not parked
    std::vector<Entry*> followers;          // non-dynamic entries awake or fresh
    std::vector<Entry*> triggerList;        // every trigger entry
    std::vector<Ref<SceneObject>> touched;  // moved or re-layered since the last sync
    const Transform* writing = nullptr;     // the body pose being written back: not a move

    void TransformMoved(const Transform& t) override {
        if (&t != writing) touched.emplace_back(&t.object());
    }

    void AddToWorld(Entry& e) {
        e.layer = LayerOf(*e.object);
        int group = static_cast<int>(1u << e.layer);
        int mask = static_cast<int>(matrix[static_cast<size_t>(e.layer)]);
        if (e.body) dyn.addRigidBody(e.body, group, mask);
        else dyn.addCollisionObject(e.obj.get(), group, mask);
    }
    void RemoveFromWorld(Entry& e) {
        if (e.parked) Unpark(e);  // re-added as static it would leave Bullet's list of bodies
        if (e.body) dyn.removeRigidBody(e.body);
        else dyn.removeCollisionObject(e.obj.get());
    }

    void RemoveEntry(Entry& e) {
        // Only a body that stays dynamic keeps Bullet's velocities; a kinematic body's are derived
        // from its moves (240 m/s for a 4.8 m jump) and must not launch it when it turns dynamic.
        if (e.body && e.rb && e.dynamic && !e.rb->isKinematic_) {
            e.rb->velocity_ = FromBt(e.body->getLinearVelocity());
            e.rb->angularVelocity_ = FromBt(e.body->getAngularVelocity());
        }
        RemoveFromWorld(e);
        ListRemove(live, &Entry::liveAt, e);
        ListRemove(followers, &Entry::followerAt, e);
        ListRemove(triggerList, &Entry::triggerAt, e);
        if (e.collider && e.collider->entry_ == &e) e.collider->entry_ = nullptr;
        for (Collider* c : e.colliders)
            if (c->entry_ == &e) c->entry_ = nullptr;
        if (e.rb && e.rb->entry_ == &e) e.rb->entry_ = nullptr;
        size_t i = e.index;
        if (i + 1 != entries.size()) {
            std::swap(entries[i], entries.back());
            entries[i]->index = i;
        }
        entries.pop_back();
    }

    static Entry* FirstEntryOf(const SceneObject& o) { return static_cast<Entry*>(o.transform().watchTag()); }

    // Removes every Bullet object made for this object's components.
    void RemoveObjectEntries(SceneObject& o) {
        Entry* e = FirstEntryOf(o);
        o.transform().setWatcher(nullptr);
        while (e) {
            Entry* next = e->nextOfObject;
            RemoveEntry(*e);
            e = next;
        }
    }

    Entry& NewEntry(SceneObject& o) {
        auto e = std::make_unique<Entry>();
        e->object = &o;
        e->transform = &o.transform();
        e->index = entries.size();
        e->nextOfObject = FirstEntryOf(o);
        o.transform().setWatcher(this, e.get());
        entries.push_back(std::move(e));
        return *entries.back();
    }

    btTransform PoseOf(const Entry& e) const {
        Transform& t = *e.transform;
        Quat q = t.rotation();
        Vec3 p = t.position() + q * Scale(e.center, e.scale);
        return btTransform(ToBt(q), ToBt(p));
    }

    void Rebuild(SceneObject& o) {
        RemoveObjectEntries(o);
        if (o.destroyRequested()) return;
        RigidBody* rb = nullptr;
        std::vector<Collider*> cols;
        for (auto& comp : o.components()) {
            if (comp->destroyRequested()) continue;
            if (auto* c = dynamic_cast<Collider*>(comp.get())) {
                if (c->registered_) cols.push_back(c);
            } else if (auto* b = dynamic_cast<RigidBody*>(comp.get())) {
                if (b->registered_ && !rb) rb = b;
            }
        }
        Vec3 scale = o.transform().lossyScale();
        for (Collider* c : cols) {
            if (rb && !c->isTrigger()) continue;
            Entry& e = NewEntry(o);
            ShapeDesc d = c->shape();
            e.collider = c;
            e.kind = d.kind;
            e.center = d.center;
            e.scale = scale;
            e.trigger = c->isTrigger();
            e.shape = MakeShape(d);
            e.shape->setLocalScaling(ScalingFor(d.kind, scale));
            e.obj = std::make_unique<btCollisionObject>();
            e.obj->setCollisionShape(e.shape.get());
            e.obj->setUserPointer(&e);
            e.obj->setUserIndex(e.trigger ? kFlagTrigger : 0);
            if (e.trigger)
                e.obj->setCollisionFlags(e.obj->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
            e.obj->setWorldTransform(PoseOf(e));
            e.version = e.transform->WorldVersion();
            c->entry_ = &e;
            AddToWorld(e);
            ListAdd(followers, &Entry::followerAt, e);
            if (e.trigger) ListAdd(triggerList, &Entry::triggerAt, e);
        }
        if (rb) BuildBody(o, *rb, cols, scale);
    }

    void BuildBody(SceneObject& o, RigidBody& rb, const std::vector<Collider*>& cols, Vec3 scale) {
        Entry& e = NewEntry(o);
        e.rb = &rb;
        e.scale = scale;
        for (Collider* c : cols)
            if (!c->isTrigger()) e.colliders.push_back(c);
        if (e.colliders.empty()) {
            e.shape = std::make_unique<btEmptyShape>();
            e.compound = true;
        } else if (e.colliders.size() == 1 && e.colliders[0]->shape().center == Vec3{}) {
            ShapeDesc d = e.colliders[0]->shape();
            e.kind = d.kind;
            e.shape = MakeShape(d);
            e.shape->setLocalScaling(ScalingFor(d.kind, scale));
        } else {
            auto compound = std::make_unique<btCompoundShape>(false);
            for (Collider* c : e.colliders) {
                ShapeDesc d = c->shape();
                e.parts.push_back(MakeShape(d));
                compound->addChildShape(btTransform(btQuaternion::getIdentity(), ToBt(d.center)), e.parts.back().get());
            }
            compound->setLocalScaling(ToBt(Abs(scale)));
            e.shape = std::move(compound);
            e.compound = true;
        }
        e.dynamic = !rb.isKinematic_;
        float mass = e.dynamic ? std::max(rb.mass_, 1e-4f) : 0.0f;
        btVector3 inertia(0, 0, 0);
        if (e.dynamic && !e.colliders.empty()) e.shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, e.shape.get(), inertia);
        info.m_startWorldTransform = PoseOf(e);
        info.m_linearDamping = Clamp01(rb.drag_);
        info.m_angularDamping = Clamp01(rb.angularDrag_);
        auto body = std::make_unique<btRigidBody>(info);
        e.body = body.get();
        e.obj = std::move(body);
        e.obj->setUserPointer(&e);
        e.obj->setUserIndex(e.dynamic ? kFlagDynamic : kFlagMover);
        e.mass = mass;
        e.inertia = inertia;
        if (!e.dynamic) {
            e.body->setCollisionFlags(e.body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        } else {
            if (!rb.useGravity_) e.body->setFlags(e.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            e.body->setLinearVelocity(ToBt(rb.velocity_));
            e.body->setAngularVelocity(ToBt(rb.angularVelocity_));
        }
        e.version = e.transform->WorldVersion();
        rb.swept_ = false;
        rb.entry_ = &e;
        for (Collider* c : e.colliders) c->entry_ = &e;
        AddToWorld(e);
        if (e.dynamic && !rb.useGravity_) e.body->setGravity(btVector3(0, 0, 0));
        e.body->activate(true);
        if (e.dynamic) ListAdd(live, &Entry::liveAt, e);
        else ListAdd(followers, &Entry::followerAt, e);
    }

    void ApplyScale(Entry& e, Vec3 s) {
        e.scale = s;
        if (e.compound) {
            if (!e.parts.empty()) e.shape->setLocalScaling(ToBt(Abs(s)));
        } else {
            e.shape->setLocalScaling(ScalingFor(e.kind, s));
        }
    }

    // Before a step (or a query): built pending objects, layers and poses moved by code. Only
    // what was changed is visited, then the lists of awake bodies and followers.
    void Sync(bool forStep) {
        if (forStep) reachers.clear();
        if (!dirty.empty()) {
            std::vector<Ref<SceneObject>> list;
            list.swap(dirty);
            std::unordered_set<SceneObject*> seen;
            for (auto& ref : list)
                if (SceneObject* o = ref.get(); o && seen.insert(o).second) Rebuild(*o);
        }
        if (matrixDirty) {
            matrixDirty = false;
            for (auto& ep : entries) Relayer(*ep);
        }
        SyncTouched();
        if (forStep) SyncFollowers();
    }

    // Back into the broadphase with its layer's group and mask; pairs are found again.
    void Relayer(Entry& e) {
        RemoveFromWorld(e);
        AddToWorld(e);
        e.fresh = true;
        if (e.body) e.body->activate(true);
        if (!e.dynamic) ListAdd(followers, &Entry::followerAt, e);
    }

    void SyncTouched() {
        if (touched.empty()) return;
        std::vector<Ref<SceneObject>> list;
        list.swap(touched);
        for (auto& ref : list) {
            SceneObject* o = ref.get();
            if (!o) continue;
            for (Entry* e = FirstEntryOf(*o); e; e = e->nextOfObject) {
                if (LayerOf(*o) != e->layer) Relayer(*e);
                SyncPose(*e);
            }
        }
    }

    // A pose moved by code since the last sync goes to Bullet.
    void SyncPose(Entry& e) {
        uint64_t v = e.transform->WorldVersion();
        if (v == e.version) return;
        if (e.parked) Unpark(e);
        if (!e.body && !e.trigger) e.obj->setUserIndex(kFlagMover);
        e.version = v;
        Vec3 s = e.transform->lossyScale();
        if (!(s == e.scale)) ApplyScale(e, s);
        btTransform t = PoseOf(e);
        e.obj->setWorldTransform(t);
        if (e.dynamic) {
            // Moved by code: a teleport, keeping its velocity.
            e.body->setInterpolationWorldTransform(t);
            e.body->activate(true);
        } else {
            if (e.body) {
                // Bullet gives a kinematic body the speed of its move, which it pushes others
                // with: only for MovePosition; a transform set or a parent's move teleports it.
                if (!e.rb->swept_) e.body->setInterpolationWorldTransform(t);
                e.rb->swept_ = false;
            }
            e.movedAt = steps + 1;
            ListAdd(followers, &Entry::followerAt, e);
        }
        dyn.updateSingleAabb(e.obj.get());
    }

    // Followers that moved (or are new) are awake for this step; those that did not fall asleep.
    void SyncFollowers() {
        const uint64_t stamp = steps + 1;
        for (size_t i = followers.size(); i-- > 0;) {
            Entry& e = *followers[i];
            if (e.movedAt == stamp || e.fresh) {
                e.obj->forceActivationState(ACTIVE_TAG);
                e.obj->setDeactivationTime(0);
                if (!e.body && !e.trigger) {
                    // A moving solid wakes the bodies it touches, as a kinematic body would.
                    int f = e.obj->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT;
                    e.obj->setCollisionFlags(f | btCollisionObject::CF_KINEMATIC_OBJECT);
                }
                e.awake = true;
                e.fresh = false;
                if (!e.trigger) reachers.push_back(&e);  // triggers wake nothing
                continue;
            }
            if (e.awake) {
                e.awake = false;
                e.obj->forceActivationState(ISLAND_SLEEPING);
                if (e.body) {
                    e.body->setLinearVelocity(btVector3(0, 0, 0));
                    e.body->setAngularVelocity(btVector3(0, 0, 0));
                    e.body->setInterpolationWorldTransform(e.body->getWorldTransform());
                } else if (!e.trigger) {
                    int f = e.obj->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
                    e.obj->setCollisionFlags(f | btCollisionObject::CF_STATIC_OBJECT);
                }
            }
            ListRemove(followers, &Entry::followerAt, e);
        }
        for (Entry* e : live)
            if (e->body->isActive()) reachers.push_back(e);
    }

    // After a step: poses of awake bodies to their transforms; bodies asleep that nothing
    // reached before the step are parked.
    void WriteBack() {
        parkedNow.clear();
        for (size_t i = live.size(); i-- > 0;) {  // backwards: parking moves the last one here
            Entry& e = *live[i];
            bool active = e.body->isActive();
            if (active || e.awake) {
                const btTransform& t = e.body->getWorldTransform();
                writing = e.transform;
                e.transform->SetPositionAndRotation(FromBt(t.getOrigin()), FromBt(t.getRotation()));
                writing = nullptr;
                e.version = e.transform->WorldVersion();
            }
            e.awake = active;
            if (!active && e.touched != steps) {
                Park(e);
                parkedNow.push_back(&e);
            }
        }
        if (parkedNow.size() > 16) {
            dyn.HoldParked();
            DropIdlePairs();
        } else {
            for (Entry* e : parkedNow) {
                dyn.Hold(e->body);
                DropIdlePairs(*e);
            }
        }
    }

    // Pairs where neither side can move need no narrow phase, no manifold and no island pass.
    void DropIdlePairs() {
        struct Drop : btOverlapCallback {
            bool processOverlap(btBroadphasePair& p) override { return Idle(p.m_pProxy0) && Idle(p.m_pProxy1); }
        } drop;
        dyn.getPairCache()->processAllOverlappingPairs(&drop, &dispatcher);
    }
    void DropIdlePairs(Entry& e) {
        ForEachNear(e, [&](btBroadphaseProxy* self, btBroadphaseProxy* other) {
            if (Idle(other)) dyn.getPairCache()->removeOverlappingPair(self, other, &dispatcher);
        });
    }
    // An unparked body's pairs with what it rests on or against, found again in the trees.
    void FindPairs(Entry& e) {
        ForEachNear(e, [&](btBroadphaseProxy* self, btBroadphaseProxy* other) {
            dyn.getPairCache()->addOverlappingPair(self, other);
        });
    }
    template <class Fn> void ForEachNear(Entry& e, Fn fn) {
        auto* proxy = static_cast<btDbvtProxy*>(e.obj->getBroadphaseHandle());
        if (!proxy) return;
        struct Near : btDbvt::ICollide {
            btBroadphaseProxy* self;
            std::vector<btBroadphaseProxy*> found;
            void Process(const btDbvtNode* leaf) override {
                auto* other = static_cast<btBroadphaseProxy*>(leaf->data);
                if (other != self) found.push_back(other);
            }
        } near;
        near.self = proxy;
        const btDbvtVolume volume = proxy->leaf->volume;
        broadphase.m_sets[0].collideTV(broadphase.m_sets[0].m_root, volume, near);
        broadphase.m_sets[1].collideTV(broadphase.m_sets[1].m_root, volume, near);
        for (btBroadphaseProxy* other : near.found) fn(proxy, other);  // after the walk: fn may edit pairs
    }

    static Entry* EntryOf(btBroadphaseProxy* p) {
        return static_cast<Entry*>(static_cast<btCollisionObject*>(p->m_clientObject)->getUserPointer());
    }
    // What reaches a resting body: an awake body, or a follower that moved this step.
    bool Wakes(const Entry& e) const {
        if (e.dynamic) return !e.parked && e.body->isActive();
        return e.awake && !e.trigger;
    }

    void Park(Entry& e) {
        e.parked = true;
        e.body->setMassProps(0, btVector3(0, 0, 0));  // static for the solver and the islands
        e.obj->setUserIndex(kFlagParked);
        // Out of the island pass, its last island must not claim the manifolds it is still in.
        e.obj->setIslandTag(-1);
        e.obj->setCompanionId(-2);
        ListRemove(live, &Entry::liveAt, e);
    }
    void Unpark(Entry& e) {
        e.parked = false;
        dyn.Release(e.body);
        e.body->setMassProps(e.mass, e.inertia);
        e.body->updateInertiaTensor();
        // Bullet hands a new gravity only to the bodies in its list, which a parked one was not.
        if (!(e.body->getFlags() & BT_DISABLE_WORLD_GRAVITY)) e.body->setGravity(dyn.getGravity());
        e.obj->setUserIndex(kFlagDynamic);
        ListAdd(live, &Entry::liveAt, e);
        FindPairs(e);
    }

    // Marks (and unparks) body a as reached this step by b; true when a will wake in turn.
    bool Reach(Entry& a, const Entry& b, uint64_t stamp) {
        if (!a.dynamic || a.touched == stamp || (!a.parked && a.body->isActive())) return false;
        bool spread = b.dynamic && b.touched == stamp && b.wakes;
        if (!spread && !Wakes(b)) return false;  // a trigger passing over leaves it parked
        a.touched = stamp;
        a.wakes = spread || Wakes(b);
        if (a.parked) Unpark(a);
        return a.wakes;
    }

    // Before a step: bodies reached by something moving (and the resting bodies touching those,
    // as Bullet's islands would wake them) turn dynamic. With few movers their neighbours are
    // found in the broadphase tree, else by a walk over every pair.
    void Settle() {
        const uint64_t stamp = steps + 1;
        btOverlappingPairCache* cache = dyn.getPairCache();
        if (reachers.size() * 32 < static_cast<size_t>(cache->getNumOverlappingPairs())) {
            struct Near : btDbvt::ICollide {
                Impl* m;
                Entry* from;
                btBroadphaseProxy* proxy;
                uint64_t stamp;
                std::vector<Entry*>* next;
                void Process(const btDbvtNode* leaf) override {
                    auto* other = static_cast<btBroadphaseProxy*>(leaf->data);
                    if (other == proxy || !m->dyn.getPairCache()->needsBroadphaseCollision(proxy, other)) return;
                    Entry* a = EntryOf(other);
                    if (a && m->Reach(*a, *from, stamp)) next->push_back(a);
                }
            };
            std::vector<Entry*> frontier(reachers.begin(), reachers.end()), next;
            while (!frontier.empty()) {
                next.clear();
                for (Entry* from : frontier) {
                    auto* proxy = static_cast<btDbvtProxy*>(from->obj->getBroadphaseHandle());
                    if (!proxy) continue;
                    Near near;
                    near.m = this;
                    near.from = from;
                    near.proxy = proxy;
                    near.stamp = stamp;
                    near.next = &next;
                    const btDbvtVolume& volume = proxy->leaf->volume;
                    broadphase.m_sets[0].collideTV(broadphase.m_sets[0].m_root, volume, near);
                    broadphase.m_sets[1].collideTV(broadphase.m_sets[1].m_root, volume, near);
                }
                frontier.swap(next);
            }
            return;
        }
        for (bool spreads = true; spreads;) {
            spreads = false;
            btBroadphasePairArray& pairs = cache->getOverlappingPairArray();
            for (int i = 0; i < pairs.size(); ++i) {
                Entry* e0 = EntryOf(pairs[i].m_pProxy0);
                Entry* e1 = EntryOf(pairs[i].m_pProxy1);
                if (!e0 || !e1) continue;
                // Unparking adds no pairs (they stayed), so one more walk follows the spread.
                spreads = Reach(*e0, *e1, stamp) || spreads;
                spreads = Reach(*e1, *e0, stamp) || spreads;
            }
        }
    }

    // The overlaps of a manifold that has a trigger on one side.
    void AddTriggerContacts(const btPersistentManifold* m) {
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (!((o0->getUserIndex() | o1->getUserIndex()) & kFlagTrigger)) return;
        auto* e0 = static_cast<const Entry*>(o0->getUserPointer());
        auto* e1 = static_cast<const Entry*>(o1->getUserPointer());
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            if (pt.getDistance() >= 0) continue;
            Collider* c0 = PartOf(e0, pt.m_index0);
            Collider* c1 = PartOf(e1, pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            bool first0 = c0->isTrigger() && (!c1->isTrigger() || c0->id_ < c1->id_);
            Collider* a = first0 ? c0 : c1;
            Collider* b = first0 ? c1 : c0;
            scratch.push_back({a->id_, b->id_, a, b});
            if (!e0->compound && !e1->compound) break;
        }
    }

    // With few triggers, their manifolds are reached through their own pairs (found in the
    // broadphase trees) rather than by a walk over every manifold of the world.
    void CollectTriggers() {
        scratch.clear();
        int n = dispatcher.getNumManifolds();
        if (triggerList.size() * 32 < static_cast<size_t>(n)) {
            struct Near : btDbvt::ICollide {
                Impl* m;
                btBroadphaseProxy* proxy;
                btManifoldArray manifolds;
                void Process(const btDbvtNode* leaf) override {
                    auto* other = static_cast<btBroadphaseProxy*>(leaf->data);
                    if (other == proxy) return;
                    btBroadphasePair* pair = m->dyn.getPairCache()->findPair(proxy, other);
                    if (!pair || !pair->m_algorithm) return;
                    manifolds.resize(0);
                    pair->m_algorithm->getAllContactManifolds(manifolds);
                    for (int i = 0; i < manifolds.size(); ++i) m->AddTriggerContacts(manifolds[i]);
                }
            } near;
            near.m = this;
            for (Entry* t : triggerList) {
                auto* proxy = static_cast<btDbvtProxy*>(t->obj->getBroadphaseHandle());
                if (!proxy) continue;
                near.proxy = proxy;
                broadphase.m_sets[0].collideTV(broadphase.m_sets[0].m_root, proxy->leaf->volume, near);
                broadphase.m_sets[1].collideTV(broadphase.m_sets[1].m_root, proxy->leaf->volume, near);
            }
        } else {
            for (int i = 0; i < n; ++i) AddTriggerContacts(dispatcher.getManifoldByIndexInternal(i));
        }
        triggers.Step(world, scratch);
    }

    void CollectTriggers2D() {
        scratch2d.clear();
        for (size_t i = 0; i < colliders2d.size(); ++i) {
            Collider2D* a = colliders2d[i];
            if (!a->object().activeInHierarchy()) continue;
            int la = LayerOf(a->object());
            for (size_t j = i + 1; j < colliders2d.size(); ++j) {
                Collider2D* b = colliders2d[j];
                if (!a->isTrigger() && !b->isTrigger()) continue;
                if (&a->object() == &b->object() || !b->object().activeInHierarchy()) continue;
                int lb = LayerOf(b->object());
                if (!((matrix[static_cast<size_t>(la)] >> lb) & 1u) || !((matrix[static_cast<size_t>(lb)] >> la) & 1u))
                    continue;
                if (!a->Overlaps(*b)) continue;
                bool aFirst = a->isTrigger() && (!b->isTrigger() || a->id_ < b->id_);
                Collider2D* t = aFirst ? a : b;
                Collider2D* o = aFirst ? b : a;
                scratch2d.push_back({t->id_, o->id_, t, o});
            }
        }
        triggers2d.Step(world, scratch2d);
    }
};

// A scene's "settings": {"layerMatrix": [32 masks]} replaces the matrix while the scene is loaded.
void ApplyLayerMatrixSetting(World& w, const std::string& text) {
    JsonValue v = JsonValue::Parse(text);
    if (!v.IsArray() || v.Count() != static_cast<size_t>(kLayerCount)) {
        w.log().Error("layerMatrix: expected an array of 32 layer masks, matrix left as it was");
        return;
    }
    uint32_t masks[kLayerCount];
    for (size_t i = 0; i < static_cast<size_t>(kLayerCount); ++i) {
        int64_t m = v[i].AsInt64(-1);
        if (!v[i].IsNumber() || m < 0 || m > 0xFFFFFFFFll) {
            w.log().Error("layerMatrix: mask " + std::to_string(i) +
                          " is not a 32-bit unsigned number, matrix left as it was");
            return;
        }
        masks[i] = static_cast<uint32_t>(m);
    }
    w.GetSystem<PhysicsWorld>().SetLayerMatrix(masks);
}

PhysicsWorld::PhysicsWorld(World& world) : impl_(std::make_unique<Impl>(world)) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::FixedStep(double dt) {
    Impl& m = *impl_;
    m.Sync(true);
    m.Settle();
    m.dyn.stepSimulation(static_cast<btScalar>(dt), 0, static_cast<btScalar>(dt));
    ++m.steps;
    m.WriteBack();
    m.CollectTriggers();
    m.CollectTriggers2D();
}

void PhysicsWorld::BeforeSceneUnload() {
    impl_->matrix = impl_->worldMatrix;
    impl_->matrixDirty = true;
}

void PhysicsWorld::OnObjectDestroyed(Object& o) {
    if (auto* c = dynamic_cast<Collider*>(&o)) Unregister(*c);
    else if (auto* b = dynamic_cast<RigidBody*>(&o)) Unregister(*b);
    else if (auto* c2 = dynamic_cast<Collider2D*>(&o)) Unregister(*c2);
}

Vec3 PhysicsWorld::gravity() const { return FromBt(impl_->dyn.getGravity()); }
// Bullet gives a new gravity to the bodies in its list; parked ones take it when unparked.
void PhysicsWorld::setGravity(Vec3 g) { impl_->dyn.setGravity(ToBt(g)); }

static bool ValidLayer(int l) { return l >= 0 && l < kLayerCount; }

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
    if (!ValidLayer(a) || !ValidLayer(b)) {
        impl_->world.log().Error("PhysicsWorld: layer out of range 0-31: " + std::to_string(a) + ", " +
                                 std::to_string(b));
        return;
    }
    auto set = [&](int r, int c) {
        uint32_t& row = impl_->matrix[static_cast<size_t>(r)];
        row = collide ? (row | (1u << c)) : (row & ~(1u << c));
    };
    set(a, b);
    set(b, a);
    impl_->matrixDirty = true;
}

bool PhysicsWorld::GetLayerCollision(int a, int b) const {
    if (!ValidLayer(a) || !ValidLayer(b)) return false;
    const LayerMatrix& m = impl_->matrix;
    return ((m[static_cast<size_t>(a)] >> b) & 1u) && ((m[static_cast<size_t>(b)] >> a) & 1u);
}

void PhysicsWorld::SetLayerMatrix(const uint32_t masks[kLayerCount]) {
    for (size_t i = 0; i < static_cast<size_t>(kLayerCount); ++i) impl_->matrix[i] = masks[i];
    impl_->matrixDirty = true;
}

const LayerMatrix& PhysicsWorld::layerMatrix() const { return impl_->matrix; }

void PhysicsWorld::SetWorldLayerMatrix(const LayerMatrix& masks) {
    impl_->worldMatrix = masks;
    SetLayerMatrix(masks);
}

const LayerMatrix& PhysicsWorld::worldLayerMatrix() const { return impl_->worldMatrix; }

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit, uint32_t layerMask,
                           bool includeTriggers) {
    Vec3 dir = direction.Normalized();
    if (dir == Vec3{} || !(maxDistance > 0)) return false;
    impl_->Sync(false);
    struct Callback : btCollisionWorld::ClosestRayResultCallback {
        using ClosestRayResultCallback::ClosestRayResultCallback;
        bool triggers = false;
        int part = -1;
        bool needsCollision(btBroadphaseProxy* p) const override {
            if (!ClosestRayResultCallback::needsCollision(p)) return false;
            auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
            return triggers || !(o->getUserIndex() & kFlagTrigger);
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
            part = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
        }
    };
    Vec3 to = origin + dir * maxDistance;
    Callback cb(ToBt(origin), ToBt(to));
    cb.triggers = includeTriggers;
    cb.m_collisionFilterGroup = -1;
    cb.m_collisionFilterMask = static_cast<int>(layerMask);
    impl_->dyn.rayTest(ToBt(origin), ToBt(to), cb);
    if (!cb.hasHit()) return false;
    hit.collider = PartOf(static_cast<const Entry*>(cb.m_collisionObject->getUserPointer()), cb.part);
    hit.point = FromBt(cb.m_hitPointWorld);
    hit.normal = FromBt(cb.m_hitNormalWorld);
    hit.distance = cb.m_closestHitFraction * maxDistance;
    return hit.collider != nullptr;
}

int PhysicsWorld::bodyCount() const {
    int n = 0;
    for (auto& e : impl_->entries) n += e->body ? 1 : 0;
    return n;
}
int PhysicsWorld::collisionObjectCount() const { return static_cast<int>(impl_->entries.size()); }
int PhysicsWorld::activeBodyCount() const {
    int n = 0;
    for (auto& e : impl_->entries) n += (e->dynamic && e->body->isActive()) ? 1 : 0;
    return n;
}
int PhysicsWorld::restingBodyCount() const {
    int n = 0;
    for (auto& e : impl_->entries) n += e->parked ? 1 : 0;
    return n;
}
uint64_t PhysicsWorld::stepCount() const { return impl_->steps; }

void PhysicsWorld::Register(Collider& c) {
    if (c.registered_) return;
    c.registered_ = true;
    c.id_ = impl_->nextId++;
    MarkChanged(c.object());
}

void PhysicsWorld::Unregister(Collider& c) {
    if (!c.registered_) return;
    c.registered_ = false;
    impl_->RemoveObjectEntries(c.object());
    MarkChanged(c.object());
    if (impl_->world.closing()) impl_->triggers.Forget(c);
    else impl_->triggers.Remove(impl_->world, c);
}

void PhysicsWorld::Register(RigidBody& b) {
    if (b.registered_) return;
    b.registered_ = true;
    MarkChanged(b.object());
}

void PhysicsWorld::Unregister(RigidBody& b) {
    if (!b.registered_) return;
    impl_->RemoveObjectEntries(b.object());
    b.registered_ = false;
    MarkChanged(b.object());
}

void PhysicsWorld::MarkChanged(SceneObject& o) { impl_->dirty.emplace_back(&o); }
void PhysicsWorld::LayerChanged(SceneObject& o) { impl_->touched.emplace_back(&o); }

void PhysicsWorld::Register(Collider2D& c) {
    if (c.registered_) return;
    c.registered_ = true;
    c.id_ = impl_->nextId++;
    impl_->colliders2d.push_back(&c);
}

void PhysicsWorld::Unregister(Collider2D& c) {
    if (!c.registered_) return;
    c.registered_ = false;
    auto& v = impl_->colliders2d;
    v.erase(std::remove(v.begin(), v.end(), &c), v.end());
    if (impl_->world.closing()) impl_->triggers2d.Forget(c);
    else impl_->triggers2d.Remove(impl_->world, c);
}

bool PhysicsWorld::ReadBody(const RigidBody& b, BodyState& out) const {
    auto* e = static_cast<Entry*>(b.entry_);
    if (!e || !e->body) return false;
    bool own = e->dynamic && !b.isKinematic_;  // else the velocities code gave the kinematic body
    out.velocity = own ? FromBt(e->body->getLinearVelocity()) : b.velocity_;
    out.angularVelocity = own ? FromBt(e->body->getAngularVelocity()) : b.angularVelocity_;
    out.sleeping = !e->body->isActive();
    return true;
}

void PhysicsWorld::WriteBody(RigidBody& b, const BodyWrite& change) {
    auto* e = static_cast<Entry*>(b.entry_);
    if (!e || !e->body || !e->dynamic) return;
    if (e->parked) impl_->Unpark(*e);
    if (change.velocity) e->body->setLinearVelocity(ToBt(*change.velocity));
    if (change.angularVelocity) e->body->setAngularVelocity(ToBt(*change.angularVelocity));
    bool sleep = change.wake == BodyWrite::Wake::Sleep;
    if (!sleep || change.velocity || change.angularVelocity) e->body->activate(true);
    if (sleep) {
        e->body->setLinearVelocity(btVector3(0, 0, 0));
        e->body->setAngularVelocity(btVector3(0, 0, 0));
        e->body->forceActivationState(ISLAND_SLEEPING);
    }
}

void PhysicsWorld::PushBody(RigidBody& b, Vec3 v, bool torque, ForceMode mode) {
    auto* e = static_cast<Entry*>(b.entry_);
    if (!e || !e->body || !e->dynamic) return;
    if (e->parked) impl_->Unpark(*e);
    btRigidBody& body = *e->body;
    body.activate(true);
    float mass = std::max(b.mass_, 1e-4f);
    btVector3 x = ToBt(v);
    if (!torque) {
        switch (mode) {
            case ForceMode::Force: body.applyCentralForce(x); break;
            case ForceMode::Acceleration: body.applyCentralForce(x * mass); break;
            case ForceMode::Impulse: body.applyCentralImpulse(x); break;
            case ForceMode::VelocityChange: body.setLinearVelocity(body.getLinearVelocity() + x); break;
        }
    } else {
        switch (mode) {
            case ForceMode::Force: body.applyTorque(x); break;
            case ForceMode::Acceleration: body.applyTorque(x * mass); break;
            case ForceMode::Impulse: body.applyTorqueImpulse(x); break;
            case ForceMode::VelocityChange: body.setAngularVelocity(body.getAngularVelocity() + x); break;
        }
    }
}

}  // namespace engine
