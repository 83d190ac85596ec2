// One run of the game: the object store, the active scene and kept objects, time, routines and
// scheduled operations, engine systems (physics, UI, audio, rendering, input) and platform
// services. Nothing is global: many Worlds may run in one process. World::Frame is the one
// place that fixes the order of a frame.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/platform/Logger.h"

namespace engine {

class Prefs;
class Files;
class Http;
class Settings;
class Device;
class SceneFile;

struct Scene {
    int buildIndex = -1;
    std::string name;
    std::string path;
    std::vector<SceneObject*> roots;
    bool loaded = false;
};

// A scene being loaded in the background.
struct SceneLoad {
    int buildIndex = -1;
    float progress = 0;
    bool done = false;
    bool failed = false;
    bool Done() const { return done; }
};

// Where each engine system runs within every hook of the frame, first to last. Input comes
// first so every later reader sees this frame's events; physics and UI follow it, rendering
// draws last; audio ends its frame just before. Systems of equal order run in creation order.
enum class SystemOrder : int {
    Input = 0,
    Physics = 10,
    UI = 50,
    Ads = 60,  // the advertising SDK: after the UI has routed the pointer to its overlay
    Default = 100,
    Audio = 900,
    Render = 1000,
};

// Engine subsystems hook into fixed places of the frame, in SystemOrder in each hook.
class System {
public:
    virtual ~System() = default;
    virtual SystemOrder order() const { return SystemOrder::Default; }
    virtual void BeginFrame() {}       // step 1: input
    virtual void Deliver() {}          // step 2: network and SDK queues
    virtual void FixedStep(double) {}  // step 3: after fixed-step call-backs
    virtual void Layout() {}           // step 7: UI layout and pointer routing
    virtual void Render() {}           // step 7: drawing
    virtual void EndFrame() {}         // step 8, before deferred destruction
    virtual void BeforeSceneUnload() {}
    virtual void OnObjectDestroyed(Object&) {}  // just before an object's memory goes
};

struct WorldOptions {
    std::string gameDir = "game";  // scenes, templates, settings, assets
    std::string dataDir;           // persistent data folder; empty: per-user default
    std::string settingsFile;      // overrides game/settings.json
    uint64_t seed = 12345;
    int screenWidth = 1080;
    int screenHeight = 1920;
    bool headless = true;
    bool captureLog = false;
    bool logToStderr = true;
    std::string logFile;
    // The registration functions of the libraries whose types this World's scenes name (each
    // includes the libraries it builds on): the game's, or an engine library's for its tests.
    std::vector<TypeRegistration> types;
};

class World {
public:
    explicit World(WorldOptions options = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const WorldOptions& options() const { return options_; }
    Logger& log() { return log_; }
    Time& time() { return time_; }
    // Local date and time (sessions, days, advert expiry); tests move it.
    Clock& clock() { return clock_; }
    Random& random() { return random_; }
    // Component types, asset loaders and scene settings by name (WorldOptions::types).
    const TypeRegistry& types() const { return types_; }
    Prefs& prefs();
    Files& files();
    Http& http();
    Settings& settings();
    Device& device();

    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }
    void SetScreenSize(int w, int h);
    uint64_t screenVersion() const { return screenVersion_; }

    // ---- objects
    Ref<SceneObject> CreateObject(const std::string& name, Transform* parent = nullptr);
    // A copy of a template (or any object) under parent, keeping the template's local values.
    Ref<SceneObject> Instantiate(const SceneObject& original, Transform* parent = nullptr, bool keepWorldPose = false);
    Ref<SceneObject> Instantiate(const SceneObject& original, Vec3 position, Quat rotation,
                                 Transform* parent = nullptr);
    // Deferred to the end of the frame; its call-backs never run again from now on.
    void Destroy(SceneObject* o);
    void Destroy(Component* c);
    void Destroy(Ref<SceneObject> o) { Destroy(o.get()); }
    void DestroyAfter(Ref<SceneObject> o, double seconds);
    // Immediate form for tools; never call from inside the object's own call-backs.
    void DestroyImmediate(SceneObject* o);
    void KeepAcrossLoads(SceneObject* o);
    const std::vector<SceneObject*>& keptObjects() const { return keptScene_.roots; }
    Scene& keptScene() { return keptScene_; }

    SceneObject* FindWithTag(const std::string& tag) const;  // first active one
    std::vector<SceneObject*> FindAllWithTag(const std::string& tag) const;
    // Active object by name, or by a path of names ("Canvas/Panel/Button").
    SceneObject* Find(const std::string& nameOrPath) const;
    // Also inactive objects.
    SceneObject* FindByPath(const std::string& path, bool includeInactive = true) const;
    template <class T> T* FindComponent() const {
        for (SceneObject* r : AllRoots())
            if (auto* t = r->GetComponentInChildren<T>()) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> FindComponents(bool includeInactive = false) const {
        std::vector<T*> out;
        for (SceneObject* r : AllRoots()) r->GetComponentsInChildren<T>(out, includeInactive);
        return out;
    }
    std::vector<SceneObject*> AllRoots() const;  // the active scene's roots, then kept objects

    // ---- templates and scenes
    SceneObject* LoadTemplate(const std::string& name);
    // An asset by type and name, loaded once through the registered loader; null (logged) if missing.
    std::shared_ptr<Asset> LoadAsset(const std::string& type, const std::string& name);
    template <class T> std::shared_ptr<T> LoadAsset(const std::string& name) {
        return std::dynamic_pointer_cast<T>(LoadAsset(T::kAssetType, name));
    }
    // Makes an asset made by code findable by name.
    void AddAsset(std::shared_ptr<Asset> a);
    int sceneCount() const { return static_cast<int>(sceneList_.size()); }
    const std::vector<std::string>& sceneList() const { return sceneList_; }
    bool SetSceneList(std::vector<std::string> paths);
    void LoadScene(int buildIndex);  // at the end of this frame
    std::shared_ptr<SceneLoad> LoadSceneInBackground(int buildIndex);
    // Builds a scene from a file at once (tests and tools); false with a log line on failure.
    bool LoadSceneNow(int buildIndex);
    bool LoadSceneFile(const std::string& path, int buildIndex = -1);
    Scene& activeScene() { return scene_; }
    const Scene& activeScene() const { return scene_; }

    // ---- frame
    void Frame(double realDeltaTime);
    void RunFrames(int n, double dt) {
        for (int i = 0; i < n; ++i) Frame(dt);
    }
    void RunSeconds(double seconds, double dt);
    void Quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }
    // True while the World is being torn down: objects still get their disable and destroy
    // call-backs, but systems send no others (a trigger leave would reach behaviours, and what
    // they write to, that are going too).
    bool closing() const { return closing_; }

    // ---- systems
    template <class T> T& GetSystem() {
        if (System* known = KnownSystem(typeid(T))) return *static_cast<T*>(known);
        auto it = systems_.find(std::type_index(typeid(T)));
        if (it != systems_.end()) {
            RememberSystem(typeid(T), it->second.get());
            return *static_cast<T*>(it->second.get());
        }
        auto sys = std::make_unique<T>(*this);
        T& ref = *sys;
        AddSystem(std::type_index(typeid(T)), std::move(sys));
        return ref;
    }
    template <class T> T* FindSystem() const {
        if (System* known = KnownSystem(typeid(T))) return static_cast<T*>(known);
        auto it = systems_.find(std::type_index(typeid(T)));
        if (it == systems_.end()) return nullptr;
        RememberSystem(typeid(T), it->second.get());
        return static_cast<T*>(it->second.get());
    }

    // ---- app state (background = 0, foreground = 1)
    int AddAppStateListener(std::function<void(int)> f);
    void RemoveAppStateListener(int id);
    void RaiseAppState(int state);
    int appState() const { return appState_; }

    // ---- main-thread work queued from elsewhere (the advertising SDK's executor)
    void QueueMainThread(std::function<void()> f);

    // ---- error containment: runs f, logging anything it throws with the context's names.
    template <class F> void Guard(const Object* context, const char* what, F&& f) {
        try {
            f();
        } catch (const std::exception& e) { ReportError(context, what, e.what()); } catch (...) {
            ReportError(context, what, "unknown error");
        }
    }
    void ReportError(const Object* context, const char* what, const std::string& message);

    // ---- diagnostics for tests and tools
    size_t routineCount() const { return scheduler_.routineCount(); }
    size_t scheduledCount() const { return scheduler_.scheduledCount(); }

private:
    // The object model's own calls into the store: handles, components, behaviours, scene
    // objects and the scene builder. Game code goes through their public members instead.
    friend Object* LookupObject(const World* world, uint32_t slot, uint32_t generation);
    friend class Component;
    friend class Behaviour;
    friend class SceneObject;
    friend struct Routine::Awaiter;
    friend struct detail::StoreAccess;

    Object* Lookup(uint32_t slot, uint32_t generation) const {
        if (slot >= slots_.size()) return nullptr;
        const Slot& s = slots_[slot];
        return (s.generation == generation && s.object && !s.object->destroyRequested()) ? s.object : nullptr;
    }
    void OnComponentEnabledChanged(Component& c);
    void OnActiveChanged(SceneObject& o, bool wasActive);
    RoutineId StartRoutine(Behaviour& owner, Routine routine) { return scheduler_.Start(owner, std::move(routine)); }
    void StopRoutine(RoutineId id) { scheduler_.Stop(id); }
    void StopRoutines(const Behaviour& owner) { scheduler_.StopAll(owner); }
    void Schedule(Behaviour& owner, std::function<void()> call, double seconds) {
        scheduler_.Schedule(owner, std::move(call), seconds);
    }
    void RegisterObject(Object& o);
    void OnObjectFreed(Object& o);   // releases the slot of a component removed at once
    void AdoptRoot(SceneObject* o);  // makes a parentless object a root of the active scene
    void DetachRoot(SceneObject* o);
    std::unique_ptr<SceneObject> NewSceneObject(const std::string& name);
    void RunCreateCallbacks(SceneObject& root);
    // Called by SceneFile after building objects (it owns the JSON side).
    SceneObject* AdoptBuilt(std::unique_ptr<SceneObject> o);

    struct Slot {
        Object* object = nullptr;
        uint32_t generation = 1;
    };
    void AddSystem(std::type_index t, std::unique_ptr<System> s);
    // Systems found before, by the address of their type's type_info: a pointer compare, where
    // the map's ordering compares type names. Empty while the World is being torn down.
    System* KnownSystem(const std::type_info& t) const {
        for (const auto& [info, sys] : knownSystems_)
            if (info == &t) return sys;
        return nullptr;
    }
    void RememberSystem(const std::type_info& t, System* s) const {
        if (!closingSystems_) knownSystems_.emplace_back(&t, s);
    }
    template <class F> void ForEachBehaviour(F&& f);
    // The steps of World::Frame, in their order.
    double AdvanceFrameClock(double realDt);
    void StepInput();
    void StepDeliveries();
    void StepFixed(double scaled);
    void StepStartAndUpdate();
    void StepScheduled();
    void StepLateUpdate();
    void StepLayoutAndRender();
    void StepEndOfFrame();
    void EnableComponent(Component& c);
    void DisableComponent(Component& c);
    void CreateComponent(Component& c);
    void MarkDestroyed(SceneObject& o);
    void FlushDestroyed();
    void FreeObject(SceneObject* o);
    void FinishComponent(Component& c);
    void PlaceObject(SceneObject* copy, Transform* parent);
    Ref<SceneObject> ActivatePlaced(SceneObject* copy, Transform* parent);
    void ClearGraveyards();
    void ActivateBuilt(SceneFile& file, const std::string& path, int buildIndex);
    void PerformSceneLoad();
    void PerformBackgroundStep();
    void UnloadActiveScene();

    WorldOptions options_;
    TypeRegistry types_;
    Logger log_;
    Time time_;
    Clock clock_;
    Random random_;
    int screenWidth_, screenHeight_;
    uint64_t screenVersion_ = 1;

    std::vector<Slot> slots_;
    std::vector<uint32_t> freeSlots_;
    // Creation order. Raw pointers are safe: memory of destroyed objects waits in the graveyard
    // until PruneBehaviours has dropped them.
    std::vector<Behaviour*> behaviours_;
    std::vector<Ref<Behaviour>> startQueue_;  // not yet started, creation order
    uint64_t creationCounter_ = 0;
    std::vector<SceneObject*> pendingDestroy_;
    std::vector<Component*> pendingComponents_;
    std::unordered_map<SceneObject*, std::unique_ptr<SceneObject>> owners_;
    std::vector<std::unique_ptr<SceneObject>> graveyard_;
    std::vector<std::unique_ptr<Component>> componentGraveyard_;
    bool inFlush_ = false;
    int destroyNesting_ = 0;  // destructions or created walks under way (they may destroy more)
    std::vector<std::pair<double, Ref<SceneObject>>> timedDestroy_;

    Scheduler scheduler_{*this};

    Scene scene_;
    Scene keptScene_;
    std::vector<std::string> sceneList_;
    std::map<std::string, SceneObject*> templates_;
    std::vector<std::string> templatesBuilding_;  // the chain being built, to refuse cycles
    std::map<std::pair<std::string, std::string>, std::shared_ptr<Asset>> assets_;
    int pendingLoad_ = -1;
    std::shared_ptr<SceneLoad> backgroundLoad_;
    std::unique_ptr<SceneFile> backgroundFile_;

    std::map<std::type_index, std::unique_ptr<System>> systems_;
    mutable std::vector<std::pair<const std::type_info*, System*>> knownSystems_;
    bool closingSystems_ = false;
    std::vector<System*> systemOrder_;

    std::map<int, std::function<void(int)>> appStateListeners_;
    int nextAppListener_ = 1;
    int appState_ = 1;
    std::vector<std::function<void()>> mainThreadQueue_;

    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<Files> files_;
    std::unique_ptr<Http> http_;
    std::unique_ptr<Device> device_;
    bool quitRequested_ = false;
    bool inFrame_ = false;
    bool closing_ = false;
};

}  // namespace engine
