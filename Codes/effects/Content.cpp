/*
 * Hides every item's first child before showing that of go, so choosing the marked item again
 * keeps its marker.
 */
#include "Codes/effects/Content.h"

#include "engine/core/World.h"

void Content::DisableFirstChildOfChildren(engine::Ref<engine::SceneObject> go) {
    for (engine::SceneObject* child : object().children())
        if (!child->children().empty()) child->children().front()->SetActive(false);
    if (go && !go->children().empty()) go->children().front()->SetActive(true);
}
