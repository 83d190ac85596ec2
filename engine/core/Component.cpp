// Components, behaviours, transforms and scene objects: the members that need the World (enable
// changes, routines, schedules, re-parenting, activation) and the transform's pose cache. Every
// lifecycle call-back itself is run by the World's object store, never from here.
#include "engine/core/Component.h"

#include <atomic>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace engine {

// Forwards component and behaviour calls to the owning object and its World, and keeps the
// transform and object hierarchy consistent. World poses are computed on demand: a change to a
// local value or parent marks the subtree stale, and CheckPose later rebuilds a pose only if its
// inputs differ from those it was made from. Re-parenting and reordering both go through
// SceneObject::SetParentInternal, which updates the child lists, scene and active flags before
// telling the World. The forwarding accessors need a component that is already attached, as they
// use object_ unchecked.
Ref<SceneObject> Component::objectRef() const { return Ref<SceneObject>(object_); }
Transform& Component::transform() const { return object_->transform(); }
const std::string& Component::name() const { return object_->name(); }
const std::string& Component::tag() const { return object_->tag(); }
bool Component::CompareTag(const std::string& t) const { return object_->CompareTag(t); }

void Component::setEnabled(bool on) {
    // Setting the current value again returns here, so the World is told only of real changes. The
    // flag is stored before the call, so isActiveAndEnabled already answers with the new state
    // during it.
    if (enabled_ == on) return;
    enabled_ = on;
    world().OnComponentEnabledChanged(*this);
}

bool Component::isActiveAndEnabled() const {
    // object_ is tested before it is used, so a component not yet attached reads as inactive.
    return enabled_ && object_ && object_->activeInHierarchy() && !destroyRequested();
}

RoutineId Behaviour::StartRoutine(Routine routine) { return world().StartRoutine(*this, std::move(routine)); }
void Behaviour::StopRoutine(RoutineId id) { world().StopRoutine(id); }
void Behaviour::StopAllRoutines() { world().StopRoutines(*this); }
void Behaviour::ScheduleCall(std::function<void()> call, double seconds) {
    world().Schedule(*this, std::move(call), seconds);
}
Time& Behaviour::time() const { return world().time(); }
Logger& Behaviour::log() const { return world().log(); }

// ---- Transform

void Transform::Fields(FieldVisitor& v) {
    // The visitor receives the members themselves and may write them without the setters, hence
    // the Touch once all three have been visited.
    v("localPosition", localPosition_);
    v("localRotation", localRotation_);
    v("localScale", localScale_);
    Touch();
}

Transform* Transform::parent() const {
    SceneObject* p = object().parent();
    return p ? &p->transform() : nullptr;
}

namespace {
// Stamps are unique in the process, so a parent freed and another made at its address never
// passes for the one a cached pose was computed from.
std::atomic<uint64_t> poseStamps{0};
}  // namespace

// Same operations in the same order as walking the chain each time, so values are unchanged.
const Transform::WorldPose& Transform::CheckPose() const {
    const SceneObject* po = object().parent();
    const Transform* p = po ? &po->transform() : nullptr;
    WorldPose& w = pose_;
    fresh_ = true;  // nothing changes during the check; the parent is made fresh first
    if (p) {
        const WorldPose& pp = p->Pose();
        // Say the parent had stamp 7 when this pose was built. If the parent has since been
        // rebuilt with stamp 9, the comparison fails and this pose is rebuilt too, even though its
        // own local values are unchanged.
        if (w.stamp && w.localVersion == version_ && w.parent == p && w.parentStamp == pp.stamp) return w;
        w.matrix = pp.matrix * Mat4::TRS(localPosition_, localRotation_, localScale_);
        w.position = pp.matrix.MultiplyPoint(localPosition_);
        w.rotation = (pp.rotation * localRotation_).Normalized();
        w.scale = Scale(pp.scale, localScale_);
        w.parentStamp = pp.stamp;
    } else {
        // A cached pose that still names a parent was built before the object became a root, so it
        // does not count.
        if (w.stamp && w.localVersion == version_ && !w.parent) return w;
        w.matrix = Mat4::TRS(localPosition_, localRotation_, localScale_);
        w.position = localPosition_;
        w.rotation = localRotation_;
        w.scale = localScale_;
        w.parentStamp = 0;
    }
    w.parent = p;
    w.localVersion = version_;
    w.inverseValid = false;
    // Adding 1 keeps stamps above 0, the value that means never computed. The new stamp is also
    // what makes the children's cached poses fail their check.
    w.stamp = poseStamps.fetch_add(1, std::memory_order_relaxed) + 1;
    return w;
}

// Descends only into children that are still fresh. That is enough because a pose becomes fresh
// only together with its parent's, so nothing below a stale child can be fresh.
void Transform::MarkStale() const {
    fresh_ = false;
    if (watcher_) watcher_->TransformMoved(*this);
    for (const SceneObject* c : object().children())
        if (const Transform& t = c->transform(); t.fresh_) t.MarkStale();
}

const Mat4& Transform::Inverse() const {
    const WorldPose& w = Pose();
    // The inverse is computed on first request and kept until CheckPose rebuilds the matrix and
    // clears inverseValid.
    if (!w.inverseValid) {
        pose_.inverse = w.matrix.Inverse();
        pose_.inverseValid = true;
    }
    return pose_.inverse;
}

void Transform::setPosition(Vec3 pos) {
    Transform* p = parent();
    // Only the local position is stored, so a world position is first taken into the parent's
    // space. Under an unrotated, unscaled parent at (10, 0, 0), setting (12, 0, 0) stores (2, 0,
    // 0).
    localPosition_ = p ? p->InverseTransformPoint(pos) : pos;
    Touch();
}

void Transform::setRotation(Quat q) {
    Transform* p = parent();
    // World rotation is parent * local, so the local part is the parent's inverse * q. Normalizing
    // keeps rounding errors from building up over repeated calls.
    localRotation_ = (p ? p->rotation().Inverse() * q : q).Normalized();
    Touch();
}

void Transform::Translate(Vec3 delta, bool selfSpace) {
    // In self space the delta is turned by the rotation but not scaled, so a step of 1 stays 1
    // world unit long on a scaled object.
    setPosition(position() + (selfSpace ? rotation() * delta : delta));
}

void Transform::Rotate(Vec3 e, bool selfSpace) {
    Quat r = Quat::Euler(e);
    // The side of the product picks the axes: multiplying on the right turns about the object's
    // own axes, on the left about the world's.
    if (selfSpace) setLocalRotation(localRotation_ * r);
    else setRotation(r * rotation());
}

void Transform::LookAt(Vec3 target, Vec3 up) {
    Vec3 d = target - position();
    // A target closer than about 1e-6 units gives no usable direction, so the rotation is left as
    // it is.
    if (d.SqrLength() < 1e-12f) return;
    setRotation(Quat::LookRotation(d, up));
}

// Moves the object under newParent, or makes it a root when that is null. Without keepWorldPose
// the local values stay and the object moves with its new parent's space. The current parent, the
// object itself and its own descendants as newParent leave everything unchanged.
void Transform::SetParent(Transform* newParent, bool keepWorldPose) {
    SceneObject& self = object();
    SceneObject* np = newParent ? &newParent->object() : nullptr;
    if (np == self.parent()) return;
    for (SceneObject* a = np; a; a = a->parent())
        if (a == &self) return;  // would make a cycle
    // The world pose must be read before the parent changes, since afterwards these calls would
    // answer relative to the new one.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    self.SetParentInternal(np, -1);
    if (keepWorldPose) {
        setPosition(wp);
        setRotation(wr);
        Vec3 ps = newParent ? newParent->lossyScale() : Vec3::One();
        // World scale 2 under a parent of scale 4 gives local scale 0.5. For a parent scale near
        // zero the world value is kept, which avoids a division by zero.
        auto div = [](float a, float b) { return std::fabs(b) > 1e-8f ? a / b : a; };
        localScale_ = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
    }
    Touch();
    for (auto& c : self.components()) c->OnLayerChanged();
}

int Transform::childCount() const { return static_cast<int>(object().children().size()); }

Transform& Transform::GetChild(int index) const {
    const auto& ch = object().children();
    if (index < 0 || index >= static_cast<int>(ch.size()))
        throw std::out_of_range("child index " + std::to_string(index) + " out of range on " + object().name());
    return ch[index]->transform();
}

int Transform::siblingIndex() const { return object().siblingIndex(); }

void Transform::SetSiblingIndex(int index) {
    SceneObject& self = object();
    self.SetParentInternal(self.parent(), index);
}
// The huge index is cut down to the end of the list by SetParentInternal.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

// Matches one path part per level among direct children, taking the first with that name and not
// going back: if two children are named a and only the second holds b, then a/b is not found.
// Children about to be destroyed are passed over.
Transform* Transform::Find(const std::string& path) const {
    const SceneObject* cur = &object();
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const SceneObject* next = nullptr;
        for (SceneObject* c : cur->children())
            if (!c->destroyRequested() && c->name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return cur == &object() ? nullptr : &cur->transform();
}

bool Transform::IsChildOf(const Transform& other) const {
    // The walk starts at the object itself, so a transform counts as a child of itself.
    for (const SceneObject* o = &object(); o; o = o->parent())
        if (o == &other.object()) return true;
    return false;
}

// ---- SceneObject

void SceneObject::setLayer(int layer) {
    if (layer == layer_) return;
    layer_ = layer;
    for (auto& c : components_) c->OnLayerChanged();
}

// Found by a linear search, so the cost grows with the number of siblings. An object that is in no
// list also answers 0.
int SceneObject::siblingIndex() const {
    if (parent_) {
        for (size_t i = 0; i < parent_->children_.size(); ++i)
            if (parent_->children_[i] == this) return static_cast<int>(i);
        return 0;
    }
    if (scene_) {
        for (size_t i = 0; i < scene_->roots.size(); ++i)
            if (scene_->roots[i] == this) return static_cast<int>(i);
    }
    return 0;
}

std::string SceneObject::Path() const { return parent_ ? parent_->Path() + "/" + name_ : name_; }

bool SceneObject::keptAcrossLoads() const {
    // Only roots are looked up in the World's kept list, so a child is kept exactly when its
    // topmost ancestor is.
    const SceneObject* r = this;
    while (r->parent_) r = r->parent_;
    const auto& k = world().keptObjects();
    return std::find(k.begin(), k.end(), r) != k.end();
}

void SceneObject::SetActive(bool on) {
    if (activeSelf_ == on) return;
    // The old state is read before activeSelf_ changes, so the World can tell whether the object
    // was active in the hierarchy.
    bool was = activeInHierarchy_;
    activeSelf_ = on;
    world().OnActiveChanged(*this, was);
}

// Takes ownership, and on an active object runs the create callbacks before returning. object_ is
// set before registration so that the World and the callbacks can reach the owner. The returned
// reference survives growth of components_, which holds pointers.
Component& SceneObject::AttachComponent(std::unique_ptr<Component> c) {
    Component& ref = *c;
    c->object_ = this;
    components_.push_back(std::move(c));
    ++componentsVersion_;
    world().RegisterObject(ref);
    if (activeInHierarchy_) world().RunCreateCallbacks(*this);
    return ref;
}

// Like AttachComponent but without the create callbacks, which are left to the caller.
Component& SceneObject::InternalAddComponent(std::unique_ptr<Component> c) {
    Component& ref = *c;
    c->object_ = this;
    components_.push_back(std::move(c));
    ++componentsVersion_;
    world().RegisterObject(ref);
    return ref;
}

// Swaps in another transform that takes over the old local pose. The transform sits at the front
// of components_, and the swap must keep it there.
Transform& SceneObject::ReplaceTransform(std::unique_ptr<Transform> t) {
    Transform& old = transform();
    t->setLocalPosition(old.localPosition());
    t->setLocalRotation(old.localRotation());
    t->setLocalScale(old.localScale());
    t->object_ = this;
    world().RegisterObject(*t);
    old.destroyRequested_ = true;
    // The World has to hear of this before the assignment below, which destroys the old transform.
    world().OnObjectFreed(old);
    components_.front() = std::move(t);
    ++componentsVersion_;
    for (SceneObject* c : children_) c->transform().ParentChanged();  // their parent is a new one
    return transform();
}

void SceneObject::UpdateActiveInHierarchy(bool parentActive) {
    // A template is inactive whatever its own flag says, and so is everything under it, because
    // the result is passed down as parentActive.
    activeInHierarchy_ = !template_ && parentActive && activeSelf_;
    for (SceneObject* c : children_) c->UpdateActiveInHierarchy(activeInHierarchy_);
}

// Unlinks the object from its old list, links it into the new one and then refreshes the active
// flags. It makes no check for cycles; Transform::SetParent does that first. A negative index
// appends to a parent's children or leaves a root where AdoptRoot put it.
void SceneObject::SetParentInternal(SceneObject* newParent, int index) {
    World& w = world();
    bool wasActive = activeInHierarchy_;
    if (parent_) {
        auto& v = parent_->children_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    } else {
        w.DetachRoot(this);
    }
    parent_ = newParent;
    transform().ParentChanged();
    std::vector<SceneObject*>* list = nullptr;
    if (parent_) {
        list = &parent_->children_;
        scene_ = parent_->scene_;
        template_ = parent_->template_;
    } else {
        w.AdoptRoot(this);
        if (scene_) list = &scene_->roots;
        else list = nullptr;
    }
    if (list && index >= 0) {
        // The object may already be in the list, as a root adopted just above can be, so it is
        // taken out first and index counts the others. In A, B, C, moving A to 1 gives B, A, C,
        // and an index past the end gives B, C, A.
        list->erase(std::remove(list->begin(), list->end(), this), list->end());
        size_t at = std::min(static_cast<size_t>(index), list->size());
        list->insert(list->begin() + static_cast<long>(at), this);
    } else if (list && parent_) {
        list->push_back(this);
    }
    UpdateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
    if (wasActive != activeInHierarchy_) {
        // Restore the old flag for the notification, which walks the subtree itself.
        w.OnActiveChanged(*this, wasActive);
    }
}

}  // namespace engine
