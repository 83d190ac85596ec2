// Swallowed-object removal; the parent is whatever the object hangs under at that moment.
// Siblings already on their way out do not count, so two members of a group swallowed in the
// same frame still take the group with the second.
#include "Codes/level/YutulmaHareketi.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

using namespace engine;

void YutulmaHareketi::OnStart() { Schedule(&YutulmaHareketi::DestroyEt, 0); }

void YutulmaHareketi::DestroyEt() {
    SceneObject* parent = object().parent();
    size_t live = 0;
    if (parent)
        for (SceneObject* c : parent->children()) live += c->destroyRequested() ? 0 : 1;
    if (parent && live == 1) world().Destroy(parent);
    else world().Destroy(&object());
}
