// A World's type tables and their look-ups. A missing name answers null; the caller logs it with
// the context it knows (scene file, asset name).
#include "engine/core/TypeRegistry.h"

#include "engine/core/Component.h"

namespace engine {

void TypeRegistry::Include(TypeRegistration registration) {
    // The function is recorded before it runs, so two libraries that include each other do not
    // recurse forever. A null function is ignored.
    if (!registration || !included_.insert(registration).second) return;
    registration(*this);
}

// Adding a name again replaces its earlier factory.
void TypeRegistry::AddFactory(const std::string& name, Factory factory) { factories_[name] = std::move(factory); }

// The current name is not checked here, so an alias may be added before its type.
void TypeRegistry::AddAlias(const std::string& oldName, const std::string& currentName) {
    aliases_[oldName] = currentName;
}

void TypeRegistry::AddAssetLoader(const std::string& assetType, AssetLoader loader) {
    loaders_[assetType] = std::move(loader);
}

void TypeRegistry::AddSceneSetting(const std::string& key, SceneSettingHandler handler) {
    sceneSettings_[key] = std::move(handler);
}

// A real type name wins over an alias of the same spelling. Aliases are followed one step only:
// with A to B and B to C, looking up A finds nothing unless B has a factory.
const TypeRegistry::Factory* TypeRegistry::FactoryOf(const std::string& name) const {
    auto it = factories_.find(name);
    if (it != factories_.end()) return &it->second;
    auto alias = aliases_.find(name);
    if (alias == aliases_.end()) return nullptr;
    it = factories_.find(alias->second);
    return it == factories_.end() ? nullptr : &it->second;
}

std::unique_ptr<Component> TypeRegistry::Create(const std::string& name) const {
    const Factory* f = FactoryOf(name);
    return f ? (*f)() : nullptr;
}

bool TypeRegistry::Has(const std::string& name) const { return FactoryOf(name) != nullptr; }

// The pointer refers into the map and stays valid while entries are added, since std::map does not
// move its nodes.
const TypeRegistry::AssetLoader* TypeRegistry::Loader(const std::string& assetType) const {
    auto it = loaders_.find(assetType);
    return it == loaders_.end() ? nullptr : &it->second;
}

const TypeRegistry::SceneSettingHandler* TypeRegistry::SceneSetting(const std::string& key) const {
    auto it = sceneSettings_.find(key);
    return it == sceneSettings_.end() ? nullptr : &it->second;
}

}  // namespace engine
