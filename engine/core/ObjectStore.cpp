// The object store of a World: generation-checked slots, creation and copies of object trees,
// the lifecycle call-backs (created, enabled, disabled, destroyed) and deferred destruction,
// and the look-ups by name, path and tag. Memory of destroyed objects waits in a graveyard until
// the frame's snapshots are gone; never call DestroyImmediate from the object's own call-backs.
#include <algorithm>

#include "engine/core/SceneFile.h"
#include "engine/core/World.h"

namespace engine {

Object* LookupObject(const World* world, uint32_t slot, uint32_t generation) { return world->Lookup(slot, generation); }

// ---------------------------------------------------------------- object store

void World::RegisterObject(Object& o) {
    uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[slot];
    s.object = &o;
    o.world_ = this;
    o.slot_ = slot;
    o.generation_ = s.generation;
    if (auto* b = dynamic_cast<Behaviour*>(&o)) {
        b->creationOrder_ = ++creationCounter_;
        behaviours_.push_back(b);
    }
}

void World::OnObjectFreed(Object& o) {
    if (o.slot_ == 0 || o.slot_ >= slots_.size() || slots_[o.slot_].object != &o) return;
    for (System* s : systemOrder_) s->OnObjectDestroyed(o);
    Slot& s = slots_[o.slot_];
    s.object = nullptr;
    ++s.generation;
    freeSlots_.push_back(o.slot_);
    o.slot_ = 0;
}

std::unique_ptr<SceneObject> World::NewSceneObject(const std::string& name) {
    auto o = std::make_unique<SceneObject>();
    o->name_ = name;
    RegisterObject(*o);
    auto t = std::make_unique<Transform>();
    t->object_ = o.get();
    RegisterObject(*t);
    o->components_.push_back(std::move(t));
    return o;
}

SceneObject* World::AdoptBuilt(std::unique_ptr<SceneObject> o) {
    SceneObject* p = o.get();
    owners_[p] = std::move(o);
    return p;
}

void World::AdoptRoot(SceneObject* o) {
    if (o->template_) {
        o->scene_ = nullptr;
        return;
    }
    Scene* target = o->scene_ == &keptScene_ ? &keptScene_ : &scene_;
    o->scene_ = target;
    if (std::find(target->roots.begin(), target->roots.end(), o) == target->roots.end()) target->roots.push_back(o);
}

void World::DetachRoot(SceneObject* o) {
    for (Scene* s : {&scene_, &keptScene_}) {
        auto& r = s->roots;
        r.erase(std::remove(r.begin(), r.end(), o), r.end());
    }
}

Ref<SceneObject> World::CreateObject(const std::string& name, Transform* parent) {
    SceneObject* o = AdoptBuilt(NewSceneObject(name));
    PlaceObject(o, parent);
    return ActivatePlaced(o, parent);
}

void World::KeepAcrossLoads(SceneObject* o) {
    if (!o || o->destroyRequested()) return;
    while (o->parent_) o = o->parent_;  // the whole root goes, as it must stay a root
    DetachRoot(o);
    o->scene_ = &keptScene_;
    AdoptRoot(o);
}

// ---------------------------------------------------------------- instantiate

// New objects and copies alike: linked under parent, or made a root of its scene.
void World::PlaceObject(SceneObject* copy, Transform* parent) {
    if (parent) {
        copy->parent_ = &parent->object();
        copy->transform().ParentChanged();
        copy->scene_ = parent->object().scene_;
        copy->template_ = parent->object().template_;
        parent->object().children_.push_back(copy);
    } else {
        copy->scene_ = nullptr;
        AdoptRoot(copy);
    }
}

Ref<SceneObject> World::ActivatePlaced(SceneObject* copy, Transform* parent) {
    copy->UpdateActiveInHierarchy(parent ? parent->object().activeInHierarchy_ : true);
    RunCreateCallbacks(*copy);
    return Ref<SceneObject>(copy);
}

Ref<SceneObject> World::Instantiate(const SceneObject& original, Transform* parent, bool keepWorldPose) {
    SceneObject* copy = CopyTree(*this, original);
    if (!copy) return {};
    PlaceObject(copy, parent);
    // A copy made as a root of a child keeps the original's world pose, as does one asked to.
    if (keepWorldPose || (!parent && original.parent())) {
        copy->transform().setPosition(original.transform().position());
        copy->transform().setRotation(original.transform().rotation());
    }
    return ActivatePlaced(copy, parent);
}

Ref<SceneObject> World::Instantiate(const SceneObject& original, Vec3 position, Quat rotation, Transform* parent) {
    SceneObject* copy = CopyTree(*this, original);
    if (!copy) return {};
    PlaceObject(copy, parent);
    copy->transform().setPosition(position);
    copy->transform().setRotation(rotation);
    return ActivatePlaced(copy, parent);
}

// ---------------------------------------------------------------- lifecycle

void World::CreateComponent(Component& c) {
    if (c.createCalled_ || c.destroyRequested()) return;
    c.createCalled_ = true;
    Guard(&c, "created", [&] { c.OnCreate(); });
}

void World::EnableComponent(Component& c) {
    if (c.enableCalled_ || !c.enabled_ || c.destroyRequested() || !c.object_->activeInHierarchy_) return;
    c.enableCalled_ = true;
    Guard(&c, "enabled", [&] { c.OnEnable(); });
    if (auto* b = dynamic_cast<Behaviour*>(&c); b && !b->started_ && c.enableCalled_)
        startQueue_.push_back(Ref<Behaviour>(b));
}

void World::DisableComponent(Component& c) {
    if (!c.enableCalled_) return;
    c.enableCalled_ = false;
    Guard(&c, "disabled", [&] { c.OnDisable(); });
}

void World::RunCreateCallbacks(SceneObject& root) {
    if (!root.activeInHierarchy_ || root.destroyRequested()) return;
    // An object may remove itself from its own created call-back (a second persistent copy):
    // outside a frame its memory goes only once every call-back of this walk has returned.
    ++destroyNesting_;
    struct Leave {
        World& w;
        ~Leave() {
            if (--w.destroyNesting_ == 0 && !w.inFrame_ &&
                (!w.pendingDestroy_.empty() || !w.pendingComponents_.empty()))
                w.FlushDestroyed();
        }
    } leave{*this};
    // Snapshot: call-backs may add components or children; those get their own call.
    std::vector<Component*> comps;
    for (auto& c : root.components_) comps.push_back(c.get());
    for (Component* c : comps) {
        if (c->destroyRequested() || !root.activeInHierarchy_) continue;
        CreateComponent(*c);
        if (!c->destroyRequested() && root.activeInHierarchy_) EnableComponent(*c);
    }
    std::vector<SceneObject*> kids = root.children_;
    for (SceneObject* k : kids) {
        if (k->parent_ != &root || !root.activeInHierarchy_) continue;
        RunCreateCallbacks(*k);
    }
}

static void CollectDeactivated(SceneObject& o, std::vector<SceneObject*>& out) {
    if (!o.activeSelf()) return;
    out.push_back(&o);
    for (SceneObject* c : o.children()) CollectDeactivated(*c, out);
}

void World::OnActiveChanged(SceneObject& o, bool wasActive) {
    o.UpdateActiveInHierarchy(o.parent_ ? o.parent_->activeInHierarchy_ : true);
    bool now = o.activeInHierarchy_;
    if (now == wasActive) return;
    if (now) {
        RunCreateCallbacks(o);
    } else {
        // Everything that was active under o (o itself had activeSelf true before, or it is the
        // object whose own flag just went off).
        std::vector<SceneObject*> list;
        list.push_back(&o);
        for (SceneObject* c : o.children_) CollectDeactivated(*c, list);
        for (SceneObject* x : list) {
            std::vector<Component*> comps;
            for (auto& c : x->components_) comps.push_back(c.get());
            for (Component* c : comps) {
                DisableComponent(*c);
                if (auto* b = dynamic_cast<Behaviour*>(c)) StopRoutines(*b);
            }
        }
    }
}

void World::OnComponentEnabledChanged(Component& c) {
    if (c.destroyRequested() || !c.object_) return;
    if (c.enabled_) {
        if (c.object_->activeInHierarchy_) {
            CreateComponent(c);
            EnableComponent(c);
        }
    } else {
        DisableComponent(c);
    }
}

// ---------------------------------------------------------------- destruction

void World::MarkDestroyed(SceneObject& o) {
    if (o.destroyRequested_) return;
    o.destroyRequested_ = true;
    for (auto& c : o.components_) c->destroyRequested_ = true;
    for (SceneObject* c : o.children_) MarkDestroyed(*c);
}

void World::Destroy(SceneObject* o) {
    if (!o || o->destroyRequested_ || o->world_ != this) return;
    // From now on no call-back reaches it and handles read empty; memory and the destroyed
    // call-backs go at the end of the frame.
    MarkDestroyed(*o);
    pendingDestroy_.push_back(o);
    // Inside a destruction already running (an OnDestroy destroying more), the outer one goes on
    // with the queue, so nothing is freed under its feet.
    if (!inFrame_ && destroyNesting_ == 0) FlushDestroyed();
}

void World::Destroy(Component* c) {
    if (!c || c->destroyRequested_ || c->world_ != this) return;
    if (c == &c->object().transform()) {
        log_.Error("a Transform cannot be removed from '" + c->object().name() + "'");
        return;
    }
    c->destroyRequested_ = true;
    pendingComponents_.push_back(c);
    if (!inFrame_ && destroyNesting_ == 0) FlushDestroyed();
}

void World::DestroyAfter(Ref<SceneObject> o, double seconds) { timedDestroy_.emplace_back(time_.time() + seconds, o); }

void World::FinishComponent(Component& c) {
    // Let the component read itself during its last call-backs.
    c.destroyRequested_ = false;
    DisableComponent(c);
    if (c.createCalled_ && !c.destroyCalled_) {
        c.destroyCalled_ = true;
        Guard(&c, "destroyed", [&] { c.OnDestroy(); });
    }
    c.destroyRequested_ = true;
    if (auto* b = dynamic_cast<Behaviour*>(&c)) StopRoutines(*b);
}

void World::FreeObject(SceneObject* o) {
    // Children first, last child to first, then the object itself.
    std::vector<SceneObject*> kids = o->children_;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) FreeObject(*it);
    for (auto it = o->components_.rbegin(); it != o->components_.rend(); ++it) FinishComponent(**it);
    for (auto& c : o->components_) OnObjectFreed(*c);
    OnObjectFreed(*o);
    auto own = owners_.find(o);
    if (own != owners_.end()) {
        graveyard_.push_back(std::move(own->second));
        owners_.erase(own);
    }
}

void World::DestroyImmediate(SceneObject* o) {
    if (!o || o->world_ != this || o->detached_) return;
    ++destroyNesting_;
    MarkDestroyed(*o);
    if (o->parent_) {
        // Tools clear children last to first: search from the back so that stays linear.
        auto& v = o->parent_->children_;
        auto it = std::find(v.rbegin(), v.rend(), o);
        if (it != v.rend()) v.erase(std::next(it).base());
        o->parent_ = nullptr;
        o->transform().ParentChanged();
    } else {
        DetachRoot(o);
    }
    o->detached_ = true;
    for (auto it = templates_.begin(); it != templates_.end();)
        it = it->second == o ? templates_.erase(it) : std::next(it);
    FreeObject(o);
    --destroyNesting_;
    // While a frame runs, dispatch snapshots may still hold the memory: it goes at frame end.
    // Call-backs of an outer destruction may still run on it too: the outermost one frees.
    if (!inFrame_ && destroyNesting_ == 0) {
        if (!pendingDestroy_.empty() || !pendingComponents_.empty()) FlushDestroyed();
        else ClearGraveyards();
    }
}

void World::FlushDestroyed() {
    ++destroyNesting_;
    for (int guard = 0; guard < 64 && (!pendingDestroy_.empty() || !pendingComponents_.empty()); ++guard) {
        auto comps = std::move(pendingComponents_);
        pendingComponents_.clear();
        for (Component* c : comps) {
            SceneObject& o = c->object();
            if (o.detached_ || o.destroyRequested_) continue;  // goes with its object
            FinishComponent(*c);
            OnObjectFreed(*c);
            auto& v = o.components_;
            auto it = std::find_if(v.begin(), v.end(), [c](auto& p) { return p.get() == c; });
            if (it != v.end()) {
                componentGraveyard_.push_back(std::move(*it));
                v.erase(it);
                ++o.componentsVersion_;
            }
        }
        auto list = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        for (SceneObject* o : list) {
            if (o->detached_) continue;
            // A child whose ancestor is also being destroyed goes with the ancestor.
            bool withAncestor = false;
            for (SceneObject* a = o->parent_; a; a = a->parent_)
                if (a->destroyRequested_) {
                    withAncestor = true;
                    break;
                }
            if (!withAncestor) DestroyImmediate(o);
        }
    }
    --destroyNesting_;
    if (destroyNesting_ == 0 && (!inFrame_ || inFlush_)) ClearGraveyards();
    scheduler_.Reap();
    startQueue_.erase(std::remove_if(startQueue_.begin(), startQueue_.end(),
                                     [](const Ref<Behaviour>& r) { return !r || r->started(); }),
                      startQueue_.end());
}

void World::ClearGraveyards() {
    if (graveyard_.empty() && componentGraveyard_.empty()) return;
    behaviours_.erase(
        std::remove_if(behaviours_.begin(), behaviours_.end(), [](Behaviour* b) { return b->destroyRequested(); }),
        behaviours_.end());
    graveyard_.clear();
    componentGraveyard_.clear();
}

// ---------------------------------------------------------------- lookups

std::vector<SceneObject*> World::AllRoots() const {
    std::vector<SceneObject*> r = scene_.roots;
    r.insert(r.end(), keptScene_.roots.begin(), keptScene_.roots.end());
    return r;
}

static void CollectTagged(SceneObject* o, const std::string& tag, std::vector<SceneObject*>& out, bool first) {
    if (!o->activeInHierarchy() || o->destroyRequested()) return;
    if (o->tag() == tag) {
        out.push_back(o);
        if (first) return;
    }
    for (SceneObject* c : o->children()) {
        CollectTagged(c, tag, out, first);
        if (first && !out.empty()) return;
    }
}

SceneObject* World::FindWithTag(const std::string& tag) const {
    std::vector<SceneObject*> out;
    for (SceneObject* r : AllRoots()) {
        CollectTagged(r, tag, out, true);
        if (!out.empty()) return out.front();
    }
    return nullptr;
}

std::vector<SceneObject*> World::FindAllWithTag(const std::string& tag) const {
    std::vector<SceneObject*> out;
    for (SceneObject* r : AllRoots()) CollectTagged(r, tag, out, false);
    return out;
}

static SceneObject* FindByName(SceneObject* o, const std::string& name, bool includeInactive) {
    if (o->destroyRequested() || (!includeInactive && !o->activeInHierarchy())) return nullptr;
    if (o->name() == name) return o;
    for (SceneObject* c : o->children())
        if (SceneObject* f = FindByName(c, name, includeInactive)) return f;
    return nullptr;
}

SceneObject* World::FindByPath(const std::string& path, bool includeInactive) const {
    size_t slash = path.find('/');
    std::string head = path.substr(0, slash);
    for (SceneObject* r : AllRoots()) {
        if (r->destroyRequested() || (!includeInactive && !r->activeInHierarchy())) continue;
        if (slash == std::string::npos) {
            if (r->name() == head) return r;
            continue;
        }
        if (r->name() != head) continue;
        Transform* t = r->transform().Find(path.substr(slash + 1));
        if (t && (includeInactive || t->object().activeInHierarchy())) return &t->object();
    }
    return nullptr;
}

SceneObject* World::Find(const std::string& nameOrPath) const {
    if (nameOrPath.find('/') != std::string::npos) return FindByPath(nameOrPath, false);
    for (SceneObject* r : AllRoots())
        if (SceneObject* f = FindByName(r, nameOrPath, false)) return f;
    return nullptr;
}

}  // namespace engine
