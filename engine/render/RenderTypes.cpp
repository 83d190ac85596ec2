// Every component type and asset loader of the render library, by name.
#include "engine/render/RenderTypes.h"

#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/HoleVisual.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Model.h"
#include "engine/render/RenderScene.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

namespace engine {

// Registers four component types and five asset loaders, so that a World can create or load them
// by name. Each loader goes through the RenderScene of the World it is handed, which keeps named
// assets per World and leaves this registry without state of its own.
void RegisterRenderTypes(TypeRegistry& types) {
    types.Add<MeshRenderer>();
    types.Add<Light>();
    types.Add<HoleVisual>();
    types.Add<Camera>();
    // The spelled-out return type turns the scene's typed pointer into the shared_ptr<Asset> that
    // the loader yields; the four loaders below do the same.
    types.AddAssetLoader(Texture::kAssetType, [](World& w, const std::string& n) -> std::shared_ptr<Asset> {
        return w.GetSystem<RenderScene>().LoadTexture(n);
    });
    types.AddAssetLoader(RenderTexture::kAssetType, [](World& w, const std::string& n) -> std::shared_ptr<Asset> {
        return w.GetSystem<RenderScene>().LoadRenderTexture(n);
    });
    types.AddAssetLoader(Sprite::kAssetType, [](World& w, const std::string& n) -> std::shared_ptr<Asset> {
        return w.GetSystem<RenderScene>().LoadSprite(n);
    });
    types.AddAssetLoader(Material::kAssetType, [](World& w, const std::string& n) -> std::shared_ptr<Asset> {
        return w.GetSystem<RenderScene>().LoadMaterial(n);
    });
    types.AddAssetLoader(Model::kAssetType, [](World& w, const std::string& n) -> std::shared_ptr<Asset> {
        return w.GetSystem<RenderScene>().LoadModel(n);
    });
}

}  // namespace engine
