// Consent gathering on the SDK's consent library. The call-backs come back on the main thread
// (frame step 2). They do not depend on this controller still existing: the start scene that
// holds it may be unloaded while the player is still reading the consent form.
#include "Codes/services/ads/ConsentController.h"

#include <memory>

#include "engine/ads/AdsSdk.h"
#include "engine/ads/Consent.h"
#include "engine/core/World.h"

void ConsentController::GatherConsent(Completion done) {
    if (*gathering) {
        if (done) done(std::string("consent gathering is already running"));
        return;
    }
    *gathering = true;
    engine::World* w = &world();
    std::shared_ptr<bool> running = gathering;
    engine::ConsentRequestParameters params;
    params.underAgeOfConsent = underAgeOfConsent;
    w->GetSystem<engine::AdsSdk>().consent().RequestInfoUpdate(
        params, [w, running, done](std::optional<std::string> error) {
            if (error) {
                *running = false;
                if (done) done(error);
                return;
            }
            w->GetSystem<engine::AdsSdk>().consent().LoadAndShowFormIfRequired(
                [running, done](std::optional<std::string> formError) {
                    *running = false;
                    if (done) done(formError);
                });
        });
}

bool ConsentController::CanRequestAds(engine::World& w) {
    return w.GetSystem<engine::AdsSdk>().consent().CanRequestAds();
}

void ConsentController::ShowPrivacyOptionsForm(engine::World& w, Completion done) {
    w.GetSystem<engine::AdsSdk>().consent().ShowPrivacyOptionsForm([done](std::optional<std::string> error) {
        if (done) done(error);
    });
}
