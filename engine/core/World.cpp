#include "engine/core/World.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/SceneFile.h"
#include "engine/core/Serialize.h"
#include "engine/platform/Device.h"
#include "engine/platform/Files.h"
#include "engine/platform/Http.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Settings.h"

namespace engine {

namespace {
// The most game time one frame may advance; a long stall must not snowball.
constexpr double kMaxFrameTime = 0.333;
constexpr int kMaxFixedStepsPerFrame = 16;
}  // namespace

Object* LookupObject(const World* world, uint32_t slot, uint32_t generation) {
    return world->Lookup(slot, generation);
}

TypeRegistry& Types() {
    static TypeRegistry registry;
    return registry;
}

std::unique_ptr<Component> TypeRegistry::Create(const std::string& name) const {
    auto it = factories_.find(name);
    return it == factories_.end() ? nullptr : it->second();
}

const TypeRegistry::AssetLoader* TypeRegistry::Loader(const std::string& assetType) const {
    auto it = loaders_.find(assetType);
    return it == loaders_.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- construction

World::World(WorldOptions options)
    : options_(std::move(options)),
      random_(options_.seed),
      screenWidth_(options_.screenWidth),
      screenHeight_(options_.screenHeight) {
    log_.SetCapture(options_.captureLog);
    log_.SetEchoToStderr(options_.logToStderr);
    if (!options_.logFile.empty() && !log_.OpenFile(options_.logFile))
        log_.Error("cannot write the log file " + options_.logFile);
    slots_.emplace_back();  // slot 0 is never used, so a zero handle is always empty
    keptScene_.name = "DontDestroyOnLoad";
    keptScene_.loaded = true;
    scene_.name = "Untitled";
    scene_.loaded = true;

    std::string sceneListPath = options_.gameDir + "/scenes.json";
    if (std::filesystem::exists(sceneListPath)) SetSceneList(ReadSceneList(sceneListPath, log_));
}

World::~World() {
    // Everything goes, kept objects too; call-backs still run so components release resources.
    inFrame_ = false;
    UnloadActiveScene();
    for (SceneObject* o : std::vector<SceneObject*>(keptScene_.roots)) DestroyImmediate(o);
    std::vector<SceneObject*> templates;
    for (auto& [name, t] : templates_) templates.push_back(t);
    templates_.clear();
    for (SceneObject* t : templates) DestroyImmediate(t);
    ClearGraveyards();
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    if (prefs_) prefs_->Flush();
    systemOrder_.clear();
    closingSystems_ = true;
    knownSystems_.clear();
    systems_.clear();
}

Settings& World::settings() {
    if (!settings_) {
        settings_ = std::make_unique<Settings>();
        std::string defaults = options_.gameDir + "/settings.json";
        settings_->Load(defaults, options_.settingsFile, Settings::ProcessEnvironment(), log_);
    }
    return *settings_;
}

Files& World::files() {
    if (!files_) files_ = std::make_unique<Files>(options_.dataDir.empty() ? DefaultDataFolder(settings().GetString("appId", "sinkhole")) : options_.dataDir, log_);
    return *files_;
}

Prefs& World::prefs() {
    if (!prefs_) prefs_ = std::make_unique<Prefs>(files().Root(), log_);
    return *prefs_;
}

Http& World::http() {
    if (!http_) http_ = std::make_unique<Http>(log_, HttpOptions::FromSettings(settings()));
    return *http_;
}

Device& World::device() {
    if (!device_) {
        Settings& s = settings();
        device_ = std::make_unique<Device>(
            AppIdentity{s.GetString("appId", "sinkhole"), s.GetString("appVersion", "1.0"), s.GetString("productName", "sinkhole")},
            log_);
    }
    return *device_;
}

void World::SetScreenSize(int w, int h) {
    if (w == screenWidth_ && h == screenHeight_) return;
    screenWidth_ = std::max(1, w);
    screenHeight_ = std::max(1, h);
    ++screenVersion_;
}

void World::AddSystem(std::type_index t, std::unique_ptr<System> s) {
    System* p = s.get();
    systems_[t] = std::move(s);
    systemOrder_.push_back(p);
    std::stable_sort(systemOrder_.begin(), systemOrder_.end(),
                     [](System* a, System* b) { return a->order() < b->order(); });
}

// ---------------------------------------------------------------- error containment

void World::ReportError(const Object* context, const char* what, const std::string& message) {
    std::string where;
    if (auto* c = dynamic_cast<const Component*>(context)) {
        where = std::string(c->TypeName()) + " on '" + (c->createCalled() || true ? c->object().name() : "") + "'";
    } else if (auto* o = dynamic_cast<const SceneObject*>(context)) {
        where = "object '" + o->name() + "'";
    } else {
        where = "engine";
    }
    log_.Error("error in " + std::string(what) + " of " + where + ": " + message);
}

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
    if (o->template_) { o->scene_ = nullptr; return; }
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
    if (parent) {
        o->parent_ = &parent->object();
        o->transform().ParentChanged();
        o->scene_ = parent->object().scene_;
        o->template_ = parent->object().template_;
        parent->object().children_.push_back(o);
        o->UpdateActiveInHierarchy(parent->object().activeInHierarchy_);
    } else {
        AdoptRoot(o);
        o->UpdateActiveInHierarchy(true);
    }
    RunCreateCallbacks(*o);
    return Ref<SceneObject>(o);
}

void World::KeepAcrossLoads(SceneObject* o) {
    if (!o || o->destroyRequested()) return;
    while (o->parent_) o = o->parent_;  // the whole root goes, as it must stay a root
    DetachRoot(o);
    o->scene_ = &keptScene_;
    AdoptRoot(o);
}

SceneObject* World::LoadTemplate(const std::string& name) {
    auto it = templates_.find(name);
    if (it != templates_.end()) return it->second;
    std::string path = options_.gameDir + "/templates/" + name + ".json";
    SceneObject* t = BuildTemplateFile(*this, path, name);
    if (!t) return nullptr;
    templates_[name] = t;
    return t;
}

// ---------------------------------------------------------------- instantiate

void World::PlaceCopy(SceneObject* copy, Transform* parent) {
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

Ref<SceneObject> World::ActivateCopy(SceneObject* copy, Transform* parent) {
    copy->UpdateActiveInHierarchy(parent ? parent->object().activeInHierarchy_ : true);
    RunCreateCallbacks(*copy);
    return Ref<SceneObject>(copy);
}

Ref<SceneObject> World::Instantiate(const SceneObject& original, Transform* parent, bool keepWorldPose) {
    SceneObject* copy = CopyTree(*this, original);
    if (!copy) return {};
    PlaceCopy(copy, parent);
    // A copy made as a root of a child keeps the original's world pose, as does one asked to.
    if (keepWorldPose || (!parent && original.parent())) {
        copy->transform().setPosition(original.transform().position());
        copy->transform().setRotation(original.transform().rotation());
    }
    return ActivateCopy(copy, parent);
}

Ref<SceneObject> World::Instantiate(const SceneObject& original, Vec3 position, Quat rotation, Transform* parent) {
    SceneObject* copy = CopyTree(*this, original);
    if (!copy) return {};
    PlaceCopy(copy, parent);
    copy->transform().setPosition(position);
    copy->transform().setRotation(rotation);
    return ActivateCopy(copy, parent);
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
    ++createDepth_;
    struct Leave {
        World& w;
        ~Leave() {
            if (--w.createDepth_ == 0 && !w.inFrame_ && (!w.pendingDestroy_.empty() || !w.pendingComponents_.empty()))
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
    if (!inFrame_ && createDepth_ == 0) FlushDestroyed();
}

void World::Destroy(Component* c) {
    if (!c || c->destroyRequested_ || c->world_ != this) return;
    if (c == &c->object().transform()) {
        log_.Error("a Transform cannot be removed from '" + c->object().name() + "'");
        return;
    }
    c->destroyRequested_ = true;
    pendingComponents_.push_back(c);
    if (!inFrame_ && createDepth_ == 0) FlushDestroyed();
}

void World::DestroyAfter(Ref<SceneObject> o, double seconds) {
    timedDestroy_.emplace_back(time_.time() + seconds, o);
}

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
    // While a frame runs, dispatch snapshots may still hold the memory: it goes at frame end.
    if (!inFrame_) ClearGraveyards();
}

void World::FlushDestroyed() {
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
                if (a->destroyRequested_) { withAncestor = true; break; }
            if (!withAncestor) DestroyImmediate(o);
        }
    }
    if (!inFrame_ || inFlush_) ClearGraveyards();
    ReapRoutines();
    startQueue_.erase(std::remove_if(startQueue_.begin(), startQueue_.end(),
                                     [](const Ref<Behaviour>& r) { return !r || r->started(); }),
                      startQueue_.end());
}

void World::ClearGraveyards() {
    if (graveyard_.empty() && componentGraveyard_.empty()) return;
    behaviours_.erase(std::remove_if(behaviours_.begin(), behaviours_.end(),
                                     [](Behaviour* b) { return b->destroyRequested(); }),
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

// ---------------------------------------------------------------- routines and schedules

RoutineId World::StartRoutine(Behaviour& owner, Routine routine) {
    if (!routine) return 0;
    if (owner.destroyRequested() || !owner.object().activeInHierarchy()) {
        log_.Error("routine not started: '" + owner.object().name() + "' is inactive");
        return 0;
    }
    Routine::Handle h = routine.Release();
    RoutineId id = nextRoutineId_++;
    h.promise().world = this;
    h.promise().id = id;
    h.promise().owner = Ref<Behaviour>(&owner);
    routines_.push_back(RoutineEntry{id, h, Ref<Behaviour>(&owner), false, false});
    ResumeAt(routines_.size() - 1);
    return id;
}

void World::ResumeAt(size_t index) {
    // Indexes stay valid while routines run: entries are only appended until ReapRoutines.
    RoutineEntry& e = routines_[index];
    if (e.stopped || e.running || !e.handle || e.handle.done()) return;
    Routine::Handle h = e.handle;
    Ref<Behaviour> owner = e.owner;
    RoutineId id = e.id;
    e.running = true;
    h.promise().wait = {};
    h.resume();
    routines_[index].running = false;
    if (h.promise().error) {
        std::exception_ptr err = h.promise().error;
        h.promise().error = nullptr;
        Guard(owner.get(), "routine", [&] { std::rethrow_exception(err); });
    }
    if (h.done()) {
        h.promise().state->done = true;
        routines_[index].stopped = true;
    }
    (void)id;
}

void detail::SuspendRoutine(Routine::Handle h, RoutineWait wait) {
    World* w = h.promise().world;
    wait.frame = w->time().frameCount();
    if (wait.kind == RoutineWait::Kind::GameTime) wait.due = w->time().time() + wait.seconds;
    if (wait.kind == RoutineWait::Kind::RealTime) wait.due = w->time().realtime() + wait.seconds;
    h.promise().wait = std::move(wait);
}

bool Routine::Awaiter::await_ready() { return !inner; }

void Routine::Awaiter::await_suspend(Handle outer) {
    World* w = outer.promise().world;
    Behaviour* owner = outer.promise().owner.get();
    innerState = inner.handle_.promise().state;
    std::shared_ptr<RoutineState> st = innerState;
    RoutineWait wait;
    wait.kind = RoutineWait::Kind::Until;
    wait.until = [st] { return st->done; };
    detail::SuspendRoutine(outer, std::move(wait));
    if (owner) w->StartRoutine(*owner, std::move(inner));
    else st->done = true;
}

void World::StopRoutine(RoutineId id) {
    for (auto& e : routines_)
        if (e.id == id) e.stopped = true;
}

void World::StopRoutines(const Behaviour& owner) {
    for (auto& e : routines_)
        if (e.owner.get() == &owner || (!e.owner && !e.stopped)) e.stopped = true;
}

void World::ReapRoutines() {
    for (auto& e : routines_) {
        if (!e.owner) e.stopped = true;
        if (e.stopped && !e.running && e.handle) {
            e.handle.promise().state->done = true;
            e.handle.destroy();
            e.handle = {};
        }
    }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const RoutineEntry& e) { return !e.handle; }),
                    routines_.end());
}

bool World::WaitSatisfied(const RoutineWait& w) const {
    if (time_.frameCount() <= w.frame) return false;  // never in the frame it suspended in
    switch (w.kind) {
        case RoutineWait::Kind::None:
        case RoutineWait::Kind::NextFrame: return true;
        case RoutineWait::Kind::GameTime: return time_.time() >= w.due - 1e-9;
        case RoutineWait::Kind::RealTime: return time_.realtime() >= w.due - 1e-9;
        case RoutineWait::Kind::Until: return !w.until || w.until();
    }
    return true;
}

void World::ResumeRoutines() {
    size_t n = routines_.size();  // routines started from here wait for the next frame
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry& e = routines_[i];
        if (e.stopped || e.running || !e.handle || e.handle.done()) continue;
        if (!e.owner) { e.stopped = true; continue; }
        bool ready = false;
        Guard(e.owner.get(), "routine wait", [&] { ready = WaitSatisfied(e.handle.promise().wait); });
        if (ready) ResumeAt(i);
    }
    ReapRoutines();
}

void World::Schedule(Behaviour& owner, std::function<void()> call, double seconds) {
    schedules_.push_back(ScheduleEntry{time_.time() + seconds, ++scheduleSeq_, time_.frameCount(),
                                       Ref<Behaviour>(&owner), std::move(call)});
}

void World::RunDueSchedules() {
    // Due operations in due-time order; ones scheduled by these run in a later frame.
    std::vector<ScheduleEntry> due;
    std::vector<ScheduleEntry> rest;
    for (auto& s : schedules_) {
        if (s.frame < time_.frameCount() && time_.time() >= s.due - 1e-9) due.push_back(std::move(s));
        else rest.push_back(std::move(s));
    }
    schedules_ = std::move(rest);
    std::stable_sort(due.begin(), due.end(), [](const ScheduleEntry& a, const ScheduleEntry& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    for (auto& s : due) {
        Behaviour* b = s.owner.get();
        if (!b) continue;  // the behaviour was destroyed
        Guard(b, "scheduled operation", [&] { s.call(); });
    }
}

// ---------------------------------------------------------------- app state and queues

int World::AddAppStateListener(std::function<void(int)> f) {
    int id = nextAppListener_++;
    appStateListeners_[id] = std::move(f);
    return id;
}
void World::RemoveAppStateListener(int id) { appStateListeners_.erase(id); }
void World::RaiseAppState(int state) {
    if (state == appState_) return;
    appState_ = state;
    auto copy = appStateListeners_;
    for (auto& [id, f] : copy) Guard(nullptr, "app state listener", [&] { f(state); });
}
void World::QueueMainThread(std::function<void()> f) { mainThreadQueue_.push_back(std::move(f)); }

// ---------------------------------------------------------------- the frame

namespace {
// A snapshot of a list on the stack when it is small (the frame makes several a frame), on the
// heap otherwise.
template <class T, size_t N = 256>
class Snapshot {
public:
    explicit Snapshot(const std::vector<T>& v) : size_(v.size()) {
        if (size_ <= N) {
            std::copy(v.begin(), v.end(), local_);
            data_ = local_;
        } else {
            heap_ = v;
            data_ = heap_.data();
        }
    }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

private:
    size_t size_;
    T local_[N];
    std::vector<T> heap_;
    const T* data_;
};
}  // namespace

template <class F>
void World::ForEachBehaviour(F&& f) {
    Snapshot<Behaviour*> snap(behaviours_);
    for (Behaviour* b : snap) {
        // enableCalled_ is true exactly while the behaviour is enabled on an active object.
        if (b->destroyRequested() || !b->started_ || !b->enableCalled_) continue;
        f(*b);
    }
}

void World::Frame(double realDt) {
    inFrame_ = true;
    if (realDt < 0) realDt = 0;
    time_.frameCount_++;
    time_.unscaledDeltaTime_ = static_cast<float>(realDt);
    time_.realtime_ += realDt;
    double scaled = std::min(realDt, kMaxFrameTime) * time_.timeScale_;
    time_.deltaTime_ = static_cast<float>(scaled);
    log_.SetClock(time_.frameCount_, time_.time_);

    // 1. input
    for (System* s : Snapshot<System*, 32>(systemOrder_)) Guard(nullptr, "input", [&] { s->BeginFrame(); });

    // 2. network transfers and queued main-thread work
    if (http_) Guard(nullptr, "network", [&] { http_->Poll(); });
    for (System* s : Snapshot<System*, 32>(systemOrder_)) Guard(nullptr, "delivery", [&] { s->Deliver(); });
    auto queue = std::move(mainThreadQueue_);
    mainThreadQueue_.clear();
    for (auto& f : queue) Guard(nullptr, "main-thread work", [&] { f(); });

    // 3. fixed steps
    time_.fixedAccumulator_ += scaled;
    int steps = 0;
    double fixedStart = time_.time_;
    while (time_.fixedAccumulator_ + 1e-9 >= time_.fixedDeltaTime_ && steps < kMaxFixedStepsPerFrame) {
        time_.fixedAccumulator_ -= time_.fixedDeltaTime_;
        ++steps;
        time_.fixedTime_ += time_.fixedDeltaTime_;
        time_.time_ = std::min(fixedStart + scaled, time_.fixedTime_);
        time_.inFixedStep_ = true;
        ForEachBehaviour([&](Behaviour& b) { Guard(&b, "fixed step", [&] { b.OnFixedUpdate(); }); });
        for (System* s : Snapshot<System*, 32>(systemOrder_))
            Guard(nullptr, "physics step", [&] { s->FixedStep(time_.fixedDeltaTime_); });
        time_.inFixedStep_ = false;
    }
    if (steps == kMaxFixedStepsPerFrame) time_.fixedAccumulator_ = 0;
    time_.time_ = fixedStart + scaled;
    log_.SetClock(time_.frameCount_, time_.time_);

    // 4. first-frame call-backs in creation order, then per-frame call-backs
    {
        std::vector<Ref<Behaviour>> queue2 = startQueue_;
        std::vector<Behaviour*> toStart;
        for (auto& r : queue2)
            if (Behaviour* b = r.get()) toStart.push_back(b);
        std::stable_sort(toStart.begin(), toStart.end(),
                         [](Behaviour* a, Behaviour* b) { return a->creationOrder_ < b->creationOrder_; });
        for (Behaviour* b : toStart) {
            if (b->destroyRequested() || b->started_ || !b->isActiveAndEnabled() || !b->enableCalled_) continue;
            b->started_ = true;
            Guard(b, "first frame", [&] { b->OnStart(); });
        }
        startQueue_.erase(std::remove_if(startQueue_.begin(), startQueue_.end(),
                                         [](const Ref<Behaviour>& r) { return !r || r->started(); }),
                          startQueue_.end());
    }
    ForEachBehaviour([&](Behaviour& b) { Guard(&b, "frame", [&] { b.OnUpdate(); }); });

    // 5. scheduled operations and routines
    RunDueSchedules();
    ResumeRoutines();

    // 6. after-update call-backs
    ForEachBehaviour([&](Behaviour& b) { Guard(&b, "after update", [&] { b.OnLateUpdate(); }); });

    // 7. UI layout and pointer routing, then drawing
    for (System* s : Snapshot<System*, 32>(systemOrder_)) Guard(nullptr, "layout", [&] { s->Layout(); });
    for (System* s : Snapshot<System*, 32>(systemOrder_)) Guard(nullptr, "render", [&] { s->Render(); });

    // 8. end of frame: deferred destruction, then a requested scene load
    for (auto it = timedDestroy_.begin(); it != timedDestroy_.end();) {
        if (time_.time_ >= it->first) {
            Destroy(it->second.get());
            it = timedDestroy_.erase(it);
        } else {
            ++it;
        }
    }
    for (System* s : Snapshot<System*, 32>(systemOrder_)) Guard(nullptr, "end of frame", [&] { s->EndFrame(); });
    inFlush_ = true;
    FlushDestroyed();
    inFlush_ = false;
    if (backgroundLoad_) PerformBackgroundStep();
    if (pendingLoad_ >= 0) PerformSceneLoad();
    inFrame_ = false;
}

void World::RunSeconds(double seconds, double dt) {
    int n = static_cast<int>(std::ceil(seconds / dt - 1e-9));
    RunFrames(n, dt);
}

// ---------------------------------------------------------------- scenes

bool World::SetSceneList(std::vector<std::string> paths) {
    sceneList_ = std::move(paths);
    return !sceneList_.empty();
}

void World::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCount()) {
        log_.Error("no scene at build index " + std::to_string(buildIndex));
        return;
    }
    pendingLoad_ = buildIndex;
    if (!inFrame_) PerformSceneLoad();
}

void World::UnloadActiveScene() {
    for (System* s : Snapshot<System*, 32>(systemOrder_)) Guard(nullptr, "scene unload", [&] { s->BeforeSceneUnload(); });
    for (SceneObject* o : std::vector<SceneObject*>(scene_.roots)) DestroyImmediate(o);
    scene_.roots.clear();
    for (auto& s : schedules_)
        if (!s.owner) s.call = nullptr;
    schedules_.erase(std::remove_if(schedules_.begin(), schedules_.end(), [](const ScheduleEntry& s) { return !s.owner; }),
                     schedules_.end());
    for (auto it = timedDestroy_.begin(); it != timedDestroy_.end();)
        it = it->second ? std::next(it) : timedDestroy_.erase(it);
    ClearGraveyards();
    ReapRoutines();
    auto gone = [](const Ref<Behaviour>& r) { return !r; };
    startQueue_.erase(std::remove_if(startQueue_.begin(), startQueue_.end(), gone), startQueue_.end());
}

void World::PerformSceneLoad() {
    int index = pendingLoad_;
    pendingLoad_ = -1;
    bool was = inFrame_;
    inFrame_ = true;
    LoadSceneNow(index);
    inFrame_ = was;
}

bool World::LoadSceneNow(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCount()) {
        log_.Error("no scene at build index " + std::to_string(buildIndex));
        return false;
    }
    return LoadSceneFile(options_.gameDir + "/" + sceneList_[buildIndex], buildIndex);
}

bool World::LoadSceneFile(const std::string& path, int buildIndex) {
    auto file = SceneFile::Read(path, log_);
    if (!file) return false;
    UnloadActiveScene();
    file->BuildAll(*this);
    ActivateBuilt(*file, path, buildIndex);
    return true;
}

void World::ActivateBuilt(SceneFile& file, const std::string& path, int buildIndex) {
    scene_.buildIndex = buildIndex;
    scene_.path = path;
    scene_.name = file.name();
    scene_.loaded = true;
    file.ApplySceneSettings(*this);
    std::vector<SceneObject*> roots = file.TakeRoots();
    for (SceneObject* r : roots) {
        r->template_ = false;
        r->scene_ = &scene_;
        scene_.roots.push_back(r);
        r->UpdateActiveInHierarchy(true);
    }
    for (SceneObject* r : roots)
        if (!r->destroyRequested()) RunCreateCallbacks(*r);
}

std::shared_ptr<SceneLoad> World::LoadSceneInBackground(int buildIndex) {
    auto op = std::make_shared<SceneLoad>();
    op->buildIndex = buildIndex;
    if (buildIndex < 0 || buildIndex >= sceneCount()) {
        log_.Error("no scene at build index " + std::to_string(buildIndex));
        op->failed = true;
        op->done = true;
        return op;
    }
    if (backgroundLoad_) {
        log_.Warning("a background scene load is already running");
        backgroundLoad_->failed = true;
        backgroundLoad_->done = true;
    }
    backgroundLoad_ = op;
    backgroundFile_.reset();
    return op;
}

void World::PerformBackgroundStep() {
    // One slice of work per frame: read the file, then build objects in batches, then swap.
    auto op = backgroundLoad_;
    std::string path = options_.gameDir + "/" + sceneList_[op->buildIndex];
    if (!backgroundFile_) {
        backgroundFile_ = SceneFile::Read(path, log_);
        if (!backgroundFile_) {
            op->failed = true;
            op->done = true;
            backgroundLoad_.reset();
            return;
        }
        op->progress = 0.1f;
        return;
    }
    bool finished = backgroundFile_->BuildSome(*this, 500);
    op->progress = 0.1f + 0.8f * backgroundFile_->buildProgress();
    if (!finished) return;
    std::unique_ptr<SceneFile> file = std::move(backgroundFile_);
    backgroundLoad_.reset();
    UnloadActiveScene();
    ActivateBuilt(*file, path, op->buildIndex);
    op->progress = 1.0f;
    op->done = true;
}

}  // namespace engine

namespace engine {

std::shared_ptr<Asset> World::LoadAsset(const std::string& type, const std::string& name) {
    auto key = std::make_pair(type, name);
    auto it = assets_.find(key);
    if (it != assets_.end()) return it->second;
    const TypeRegistry::AssetLoader* loader = Types().Loader(type);
    if (!loader) {
        log_.Warning("no loader for assets of type " + type + " (wanted '" + name + "')");
        return nullptr;
    }
    std::shared_ptr<Asset> a;
    Guard(nullptr, "asset loader", [&] { a = (*loader)(*this, name); });
    if (!a) {
        log_.Warning(type + " '" + name + "' not found");
        return nullptr;
    }
    if (a->name().empty()) a->setName(name);
    assets_[key] = a;
    return a;
}

void World::AddAsset(std::shared_ptr<Asset> a) {
    if (!a) return;
    assets_[std::make_pair(std::string(a->AssetType()), a->name())] = a;
}

}  // namespace engine
