// A World's tables of code: component factories by kTypeName (and older names kept as aliases),
// asset loaders by asset type and scene-setting handlers by key. Each library fills them with its
// own registration function, which the World calls at construction (WorldOptions::types); no
// static initialisers, so the libraries link statically. Filled before the first frame, read-only
// after (background scene loads read it from their thread).
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace engine {

class World;
class Component;
class Asset;
class TypeRegistry;

// A library's registration function: adds its types (and includes the libraries it builds on).
using TypeRegistration = void (*)(TypeRegistry&);

class TypeRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;
    using AssetLoader = std::function<std::shared_ptr<Asset>(World&, const std::string& name)>;
    // A scene file's "settings" object: each key goes to the handler registered for it
    // (physics registers "layerMatrix"), with the value as JSON text.
    using SceneSettingHandler = std::function<void(World&, const std::string& jsonText)>;

    // Runs a registration function unless this registry has run it already, so libraries may
    // include the ones they build on without counting how often that happens.
    void Include(TypeRegistration registration);
    template <class T> void Add() {
        AddFactory(T::kTypeName, [] { return std::make_unique<T>(); });
    }
    void AddFactory(const std::string& name, Factory factory);
    // A scene written before a rename names the old type; it makes the current one.
    void AddAlias(const std::string& oldName, const std::string& currentName);
    void AddAssetLoader(const std::string& assetType, AssetLoader loader);
    void AddSceneSetting(const std::string& key, SceneSettingHandler handler);

    // Null when the name is unknown; the caller logs it with the context it knows.
    std::unique_ptr<Component> Create(const std::string& name) const;
    bool Has(const std::string& name) const;
    const AssetLoader* Loader(const std::string& assetType) const;
    const SceneSettingHandler* SceneSetting(const std::string& key) const;

private:
    const Factory* FactoryOf(const std::string& name) const;

    std::set<TypeRegistration> included_;
    std::map<std::string, Factory> factories_;
    std::map<std::string, std::string> aliases_;
    std::map<std::string, AssetLoader> loaders_;
    std::map<std::string, SceneSettingHandler> sceneSettings_;
};

}  // namespace engine
