// Group switcher.
#include "Codes/widgets/GridPanel.h"

#include <string>

#include "engine/core/World.h"

using namespace engine;

void GridPanel::Bindings(BindingVisitor& v) { v("MaterialSec", &GridPanel::MaterialSec); }

void GridPanel::MaterialSec(int Index) {
    if (!gruplarObj) {
        log().Warning("GridPanel on '" + name() + "': gruplarObj is not set");
        return;
    }
    // Held by value, so the loop and the index below work on the same list.
    const auto children = gruplarObj->children();
    // This runs before the index check, which is why an invalid index still hides all groups.
    for (SceneObject* c : children) c->SetActive(false);
    if (Index < 0 || Index >= static_cast<int>(children.size())) {
        log().Warning("GridPanel.MaterialSec: no child " + std::to_string(Index));
        return;
    }
    children[static_cast<size_t>(Index)]->SetActive(true);
}
