// Every component type and scene setting of the physics library, by name.
#include "engine/physics/PhysicsTypes.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/RigidBody.h"

namespace engine {

void RegisterPhysicsTypes(TypeRegistry& types) {
    types.Add<BoxCollider>();
    types.Add<SphereCollider>();
    types.Add<CapsuleCollider>();
    types.Add<CylinderCollider>();
    types.Add<RigidBody>();
    types.Add<BoxCollider2D>();
    types.Add<CircleCollider2D>();
    types.AddSceneSetting("layerMatrix", ApplyLayerMatrixSetting);
}

}  // namespace engine
