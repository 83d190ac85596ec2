// The World's own part: construction and teardown, platform services made on first use, the
// system table, error containment, app-state listeners and the frame itself, the one place that
// fixes the order of a frame. Objects, routines and scenes live in ObjectStore.cpp,
// Scheduler.cpp and SceneLoading.cpp.
#include "engine/core/World.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/SceneFile.h"
#include "engine/core/Snapshot.h"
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
    for (TypeRegistration r : options_.types) types_.Include(r);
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
    closing_ = true;
    UnloadActiveScene();
    for (SceneObject* o : std::vector<SceneObject*>(keptScene_.roots)) DestroyImmediate(o);
    std::vector<SceneObject*> templates;
    for (auto& [name, t] : templates_) templates.push_back(t);
    templates_.clear();
    for (SceneObject* t : templates) DestroyImmediate(t);
    ClearGraveyards();
    scheduler_.DestroyAll();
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
    if (!files_)
        files_ = std::make_unique<Files>(
            options_.dataDir.empty() ? DefaultDataFolder(settings().GetString("appId", "sinkhole")) : options_.dataDir,
            log_);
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
        device_ =
            std::make_unique<Device>(AppIdentity{s.GetString("appId", "sinkhole"), s.GetString("appVersion", "1.0"),
                                                 s.GetString("productName", "sinkhole")},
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
        where = std::string(c->TypeName()) + " on '" + c->object().name() + "'";
    } else if (auto* o = dynamic_cast<const SceneObject*>(context)) {
        where = "object '" + o->name() + "'";
    } else {
        where = "engine";
    }
    log_.Error("error in " + std::string(what) + " of " + where + ": " + message);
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
    for (auto& entry : copy) {
        auto& listener = entry.second;
        Guard(nullptr, "app state listener", [&] { listener(state); });
    }
}
void World::QueueMainThread(std::function<void()> f) { mainThreadQueue_.push_back(std::move(f)); }

// ---------------------------------------------------------------- the frame

template <class F> void World::ForEachBehaviour(F&& f) {
    detail::Snapshot<Behaviour*> snap(behaviours_);
    for (Behaviour* b : snap) {
        // enableCalled_ is true exactly while the behaviour is enabled on an active object.
        if (b->destroyRequested() || !b->started_ || !b->enableCalled_) continue;
        f(*b);
    }
}

// The frame, in its eight steps (docs/ARCHITECTURE.md); each step is one function below.
void World::Frame(double realDt) {
    inFrame_ = true;
    const double scaled = AdvanceFrameClock(realDt);
    StepInput();
    StepDeliveries();
    StepFixed(scaled);
    StepStartAndUpdate();
    StepScheduled();
    StepLateUpdate();
    StepLayoutAndRender();
    StepEndOfFrame();
    inFrame_ = false;
}

// Frame count and real time move on; the answer is this frame's game time step.
double World::AdvanceFrameClock(double realDt) {
    if (realDt < 0) realDt = 0;
    time_.frameCount_++;
    time_.unscaledDeltaTime_ = static_cast<float>(realDt);
    time_.realtime_ += realDt;
    double scaled = std::min(realDt, kMaxFrameTime) * time_.timeScale_;
    time_.deltaTime_ = static_cast<float>(scaled);
    log_.SetClock(time_.frameCount_, time_.time_);
    return scaled;
}

// 1. input
void World::StepInput() {
    for (System* s : detail::Snapshot<System*, 32>(systemOrder_)) Guard(nullptr, "input", [&] { s->BeginFrame(); });
}

// 2. network transfers, system queues, queued main-thread work
void World::StepDeliveries() {
    if (http_) Guard(nullptr, "network", [&] { http_->Poll(); });
    for (System* s : detail::Snapshot<System*, 32>(systemOrder_)) Guard(nullptr, "delivery", [&] { s->Deliver(); });
    auto queue = std::move(mainThreadQueue_);
    mainThreadQueue_.clear();
    for (auto& f : queue) Guard(nullptr, "main-thread work", [&] { f(); });
}

// 3. fixed steps: fixed-step call-backs, then the physics step with its trigger call-backs
void World::StepFixed(double scaled) {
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
        for (System* s : detail::Snapshot<System*, 32>(systemOrder_))
            Guard(nullptr, "physics step", [&] { s->FixedStep(time_.fixedDeltaTime_); });
        time_.inFixedStep_ = false;
    }
    if (steps == kMaxFixedStepsPerFrame) time_.fixedAccumulator_ = 0;
    time_.time_ = fixedStart + scaled;
    log_.SetClock(time_.frameCount_, time_.time_);
}

// 4. first-frame call-backs in creation order, then per-frame call-backs
void World::StepStartAndUpdate() {
    std::vector<Behaviour*> toStart;
    for (auto& r : std::vector<Ref<Behaviour>>(startQueue_))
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
    ForEachBehaviour([&](Behaviour& b) { Guard(&b, "frame", [&] { b.OnUpdate(); }); });
}

// 5. due scheduled operations, then due routines
void World::StepScheduled() {
    scheduler_.RunDue();
    scheduler_.ResumeRoutines();
}

// 6. after-update call-backs
void World::StepLateUpdate() {
    ForEachBehaviour([&](Behaviour& b) { Guard(&b, "after update", [&] { b.OnLateUpdate(); }); });
}

// 7. UI layout and pointer routing, then drawing
void World::StepLayoutAndRender() {
    for (System* s : detail::Snapshot<System*, 32>(systemOrder_)) Guard(nullptr, "layout", [&] { s->Layout(); });
    for (System* s : detail::Snapshot<System*, 32>(systemOrder_)) Guard(nullptr, "render", [&] { s->Render(); });
}

// 8. timed destruction, systems' end of frame, deferred destruction, then a requested scene load
void World::StepEndOfFrame() {
    for (auto it = timedDestroy_.begin(); it != timedDestroy_.end();) {
        if (time_.time_ >= it->first) {
            Destroy(it->second.get());
            it = timedDestroy_.erase(it);
        } else {
            ++it;
        }
    }
    for (System* s : detail::Snapshot<System*, 32>(systemOrder_))
        Guard(nullptr, "end of frame", [&] { s->EndFrame(); });
    inFlush_ = true;
    FlushDestroyed();
    inFlush_ = false;
    if (backgroundLoad_) PerformBackgroundStep();
    if (pendingLoad_ >= 0) PerformSceneLoad();
}

void World::RunSeconds(double seconds, double dt) {
    int n = static_cast<int>(std::ceil(seconds / dt - 1e-9));
    RunFrames(n, dt);
}

}  // namespace engine
