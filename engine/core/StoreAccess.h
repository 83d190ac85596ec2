// The scene builder's door into the World's store (SceneFile.cpp only): objects made and
// linked without call-backs, to be activated by the World once a whole tree is built. Nothing
// else includes this; game code creates objects through World and SceneObject.
#pragma once
#include <memory>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace engine::detail {

struct StoreAccess {
    // A registered, inactive object with its Transform, owned by the World.
    static SceneObject* NewObject(World& w, const std::string& name) { return w.AdoptBuilt(w.NewSceneObject(name)); }
    static void SetActiveSelf(SceneObject& o, bool on) { o.InternalSetActiveSelf(on); }
    static void SetTemplate(SceneObject& o, bool on) { o.InternalSetTemplate(on); }
    static void Link(SceneObject* parent, SceneObject* child) { SceneObject::InternalLink(parent, child); }
    static Component& AddComponent(SceneObject& o, std::unique_ptr<Component> c) {
        return o.InternalAddComponent(std::move(c));
    }
    static void SetEnabled(Component& c, bool on) { c.InternalSetEnabled(on); }
};

}  // namespace engine::detail
