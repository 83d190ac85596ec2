// Scene and template files (JSON under game/): reading, building objects without call-backs,
// copying object trees with reference remapping, and writing JSON dumps of the live world.
// The World activates what is built; this file never runs behaviour call-backs.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace engine {

class World;
class SceneObject;
class Logger;

class SceneFile {
public:
    // Parses a scene file; null (logged) when unreadable or malformed.
    static std::unique_ptr<SceneFile> Read(const std::string& path, Logger& log);
    static std::unique_ptr<SceneFile> Parse(const std::string& text, const std::string& source, Logger& log);
    ~SceneFile();

    const std::string& name() const;
    // Builds every object (inactive, no call-backs), then sets the fields.
    void BuildAll(World& world);
    // Builds up to n more objects; true once everything is built and the fields are set.
    bool BuildSome(World& world, size_t n);
    float buildProgress() const;
    std::vector<SceneObject*> TakeRoots();
    void ApplySceneSettings(World& world);
    void SetBuildAsTemplate(bool on);

    struct Impl;

private:
    explicit SceneFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

std::vector<std::string> ReadSceneList(const std::string& path, Logger& log);
// Builds a template file into a template object tree (never active); null when it fails.
SceneObject* BuildTemplateFile(World& world, const std::string& path, const std::string& name);
// Copies an object tree: references inside point into the copy, references outside stay.
// The copy is unattached and inactive; the caller places it and runs its call-backs.
SceneObject* CopyTree(World& world, const SceneObject& original);
// JSON of the active scene and the kept objects (names, flags, world positions, fields).
std::string DumpWorld(World& world);
// One object tree as scene-file JSON (plain objects, ids from startId on).
std::string ObjectToSceneJson(const SceneObject& o, int& nextId);

}  // namespace engine
