// The single persistent object rule shared by the application object and the start scene's
// canvases: the first object bearing a tag is kept across scene loads, later copies remove
// themselves at creation. Inactive objects count too: a persistent canvas that is hidden (the
// house video canvas, the closed loading cover) is still the run's one copy.
#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

// Removes the component's object when another live object bears `tag` and returns false;
// otherwise keeps the object across scene loads and returns true.
inline bool BaskaKopyaVar(const engine::SceneObject& o, const engine::SceneObject& self, const std::string& tag) {
    if (o.destroyRequested()) return false;
    if (&o != &self && o.tag() == tag) return true;
    for (const engine::SceneObject* child : o.children())
        if (BaskaKopyaVar(*child, self, tag)) return true;
    return false;
}

inline bool TekKopyaKal(engine::Component& c, const std::string& tag) {
    engine::World& world = c.world();
    for (engine::SceneObject* root : world.AllRoots()) {
        if (!BaskaKopyaVar(*root, c.object(), tag)) continue;
        world.Destroy(&c.object());
        return false;
    }
    world.KeepAcrossLoads(&c.object());
    return true;
}
