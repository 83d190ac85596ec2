// The process-wide tables of code: component factories, asset loaders and scene-setting handlers
// by name, filled by static registration when each library loads. Holds code only, never state
// of a World; not safe to register from several threads at once.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace engine {

class World;
class Component;
class Asset;

class TypeRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;
    using AssetLoader = std::function<std::shared_ptr<Asset>(World&, const std::string& name)>;
    template <class T> bool Register(const std::string& name) {
        factories_[name] = [] { return std::make_unique<T>(); };
        return true;
    }
    std::unique_ptr<Component> Create(const std::string& name) const;
    bool Has(const std::string& name) const { return factories_.count(name) > 0; }
    bool RegisterAssetLoader(const std::string& assetType, AssetLoader loader) {
        loaders_[assetType] = std::move(loader);
        return true;
    }
    const AssetLoader* Loader(const std::string& assetType) const;
    // A scene file's "settings" object: each key goes to the handler registered for it
    // (physics registers "layerMatrix"), with the value as JSON text.
    using SceneSettingHandler = std::function<void(World&, const std::string& jsonText)>;
    bool RegisterSceneSetting(const std::string& key, SceneSettingHandler h) {
        sceneSettings_[key] = std::move(h);
        return true;
    }
    const SceneSettingHandler* SceneSetting(const std::string& key) const {
        auto it = sceneSettings_.find(key);
        return it == sceneSettings_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Factory> factories_;
    std::map<std::string, AssetLoader> loaders_;
    std::map<std::string, SceneSettingHandler> sceneSettings_;
};
TypeRegistry& Types();

#define ENGINE_REGISTER_COMPONENT(T) static const bool engine_registered_##T = ::engine::Types().Register<T>(#T)

}  // namespace engine
