// What there is to draw in a World: the enabled cameras, mesh renderers, holes and lights, and
// the named render assets (textures, sprites, materials, render textures, models) loaded once
// per World.
// It holds no GPU state, so game logic and tests use it with no renderer; the Renderer reads it.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/World.h"

namespace engine {

class Camera;
class MeshRenderer;
class HoleVisual;
class Light;
class Texture;
class RenderTexture;
class Sprite;
class Material;
class Model;

class RenderScene : public System {
public:
    explicit RenderScene(World& world);
    void OnObjectDestroyed(Object& o) override;

    void Add(Camera* c);
    void Remove(Camera* c);
    void Add(MeshRenderer* m);
    void Remove(MeshRenderer* m);
    void Add(HoleVisual* h);
    void Remove(HoleVisual* h);
    void Add(Light* l);
    void Remove(Light* l);

    // Enabled cameras in the order they were enabled.
    const std::vector<Camera*>& cameras() const { return cameras_; }
    // Enabled mesh renderers; order is unspecified but the same for the same history.
    const std::vector<MeshRenderer*>& meshes() const { return meshes_; }
    const std::vector<HoleVisual*>& holes() const { return holes_; }
    Light* light() const { return lights_.empty() ? nullptr : lights_.front(); }

    // Named assets, each loaded at most once; a failed load is remembered (and logged once).
    std::shared_ptr<Texture> LoadTexture(const std::string& name);
    std::shared_ptr<Sprite> LoadSprite(const std::string& name);
    std::shared_ptr<Material> LoadMaterial(const std::string& name);
    std::shared_ptr<RenderTexture> LoadRenderTexture(const std::string& name);
    // game/models/<name>.glb (Model.h); null, logged once, when absent or refused.
    std::shared_ptr<Model> LoadModel(const std::string& name);
    // Makes a code-created material findable by name (later loads by that name get it).
    void AddMaterial(std::shared_ptr<Material> m);

    World& world() const { return world_; }

private:
    World& world_;
    uint64_t cameraCounter_ = 0;
    std::vector<Camera*> cameras_;
    std::vector<MeshRenderer*> meshes_;
    std::vector<HoleVisual*> holes_;
    std::vector<Light*> lights_;
    std::map<std::string, std::shared_ptr<Texture>> textures_;
    std::map<std::string, std::shared_ptr<Sprite>> sprites_;
    std::map<std::string, std::shared_ptr<Material>> materials_;
    std::map<std::string, std::shared_ptr<RenderTexture>> renderTextures_;
    std::map<std::string, std::shared_ptr<Model>> models_;
};

}  // namespace engine
