// The start scene's consent controller: gathers the player's consent through the SDK's consent
// library (information update, then the form when one is required), answers whether adverts may
// be requested, and opens the privacy-options form. Each operation calls back exactly once.
// Limits: one gathering at a time; a second request while one runs is refused with an error.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Component.h"

namespace engine {
class World;
}

class ConsentController : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "ConsentController";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override { v("underAgeOfConsent", underAgeOfConsent); }

    using Completion = std::function<void(std::optional<std::string> error)>;

    // Updates the consent information and shows the consent form when the library asks for it;
    // calls back with an error text, or none on success.
    void GatherConsent(Completion done);
    // Valid after GatherConsent: the consent answer allows advert requests. The answer lives in
    // the SDK, so it can be asked also after the controller's scene went.
    bool CanRequestAds() const { return CanRequestAds(world()); }
    static bool CanRequestAds(engine::World& world);
    // The privacy-options form; calls back with an error text, or none on success. The form
    // belongs to the SDK, so it can be opened also after the controller's scene went.
    void ShowPrivacyOptionsForm(Completion done) { ShowPrivacyOptionsForm(world(), std::move(done)); }
    static void ShowPrivacyOptionsForm(engine::World& world, Completion done);

    bool underAgeOfConsent = false;  // scene value: tag the request for players under the age of consent

private:
    std::shared_ptr<bool> gathering = std::make_shared<bool>(false);
};
