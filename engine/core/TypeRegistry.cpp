// The one TypeRegistry of the process and its look-ups. A missing name answers null; the
// caller logs it with the context it knows (scene file, asset name).
#include "engine/core/TypeRegistry.h"

#include "engine/core/Component.h"

namespace engine {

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

}  // namespace engine
