// Types the render tests' worlds know: the render library's, and physics' colliders (models'
// colliders are loaded from templates beside their renderers).
#pragma once
#include "engine/core/TypeRegistry.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/RenderTypes.h"

inline void RegisterRenderTestTypes(engine::TypeRegistry& types) {
    types.Include(engine::RegisterRenderTypes);
    types.Include(engine::RegisterPhysicsTypes);
}
