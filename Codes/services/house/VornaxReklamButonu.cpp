// VornaxReklamButonu: runs one facade operation by its binding name.
#include "Codes/services/house/VornaxReklamButonu.h"

#include "Codes/services/ads/AdsManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace {
// Picks one operation out of those a component lists in Bindings: each listed name is compared
// with wanted and the first match is kept, so a later duplicate is ignored. When no name matches,
// found stays empty.
struct FindOperation final : engine::BindingVisitor {
    std::string wanted;
    Call found;
    void Operation(const char* name, Call call) override {
        if (!found && wanted == name) found = std::move(call);
    }
};
}  // namespace

void VornaxReklamButonu::Tikla() {
    engine::SceneObject* sceneObj = world().FindWithTag("sceneObj");
    AdsManager* facade = sceneObj ? sceneObj->GetComponent<AdsManager>() : nullptr;
    if (!facade) {
        log().Warning("VornaxReklamButonu " + name() + ": no advert facade (tag sceneObj) in this scene");
        return;
    }
    FindOperation find;
    find.wanted = islem;
    facade->Bindings(find);
    if (!find.found) {
        log().Warning("VornaxReklamButonu " + name() + ": the facade has no operation " + islem);
        return;
    }
    // The operation runs after the listing has ended, not from inside the visitor, and gets an
    // empty argument.
    find.found(*facade, engine::BindingArg{});
}
