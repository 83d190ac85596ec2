// Scene loading of a World: the build list, loads at the end of a frame, now, or in slices
// over several frames, unloading the active scene, templates and named assets. The JSON side
// is SceneFile's; this file only activates what it built, and keeps objects kept across loads.
#include <algorithm>

#include "engine/core/SceneFile.h"
#include "engine/core/Snapshot.h"
#include "engine/core/World.h"

namespace engine {

SceneObject* World::LoadTemplate(const std::string& name) {
    auto it = templates_.find(name);
    if (it != templates_.end()) return it->second;
    // A template is cached only once built, so one that instances itself (directly or through
    // others) would recurse without end: the chain being built is checked first.
    if (std::find(templatesBuilding_.begin(), templatesBuilding_.end(), name) != templatesBuilding_.end()) {
        std::string chain;
        for (const std::string& n : templatesBuilding_) chain += LogValue(n, 60) + " -> ";
        log_.Error("template cycle refused: " + chain + LogValue(name, 60));
        return nullptr;
    }
    std::string path = options_.gameDir + "/templates/" + name + ".json";
    templatesBuilding_.push_back(name);
    SceneObject* t = BuildTemplateFile(*this, path, name);
    templatesBuilding_.pop_back();
    if (!t) return nullptr;
    templates_[name] = t;
    return t;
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
    for (System* s : detail::Snapshot<System*, 32>(systemOrder_))
        Guard(nullptr, "scene unload", [&] { s->BeforeSceneUnload(); });
    for (SceneObject* o : std::vector<SceneObject*>(scene_.roots)) DestroyImmediate(o);
    scene_.roots.clear();
    // Call-backs run by the unload (a trigger leave, a disable) may have queued removals of
    // objects and components that went with the scene: their memory goes below.
    pendingComponents_.erase(
        std::remove_if(pendingComponents_.begin(), pendingComponents_.end(),
                       [](Component* c) { return c->object().detached_ || c->object().destroyRequested_; }),
        pendingComponents_.end());
    pendingDestroy_.erase(std::remove_if(pendingDestroy_.begin(), pendingDestroy_.end(),
                                         [](SceneObject* o) { return o->detached_ || o->destroyRequested_; }),
                          pendingDestroy_.end());
    scheduler_.DropOrphanedSchedules();
    for (auto it = timedDestroy_.begin(); it != timedDestroy_.end();)
        it = it->second ? std::next(it) : timedDestroy_.erase(it);
    ClearGraveyards();
    scheduler_.Reap();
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
    const TypeRegistry::AssetLoader* loader = types_.Loader(type);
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
