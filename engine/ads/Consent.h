// The consent library of the SDK stand-in: consent information update, status, whether adverts
// may be requested, the privacy-options requirement, and the two forms (real on-screen dialogs
// on the SDK's overlay canvas). The answer is kept in the default preference store under the
// IAB TCF keys and flushed at once, so it is remembered across runs. Whether the device is in
// the consent region comes from the ad server's device profile (or a debug geography).
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

namespace ads_detail {
struct SdkCore;
}

enum class ConsentStatus { Unknown, NotRequired, Required, Obtained };
const char* ConsentStatusName(ConsentStatus status);  // "Unknown", "NotRequired", "Required", "Obtained"

enum class PrivacyOptionsRequirement { Unknown, NotRequired, Required };
const char* PrivacyOptionsRequirementName(PrivacyOptionsRequirement r);

enum class DebugGeography { Disabled, InRegion, OutsideRegion };

struct ConsentRequestParameters {
    bool underAgeOfConsent = false;
    DebugGeography debugGeography = DebugGeography::Disabled;  // overrides the profile's region
    std::vector<std::string> testDeviceHashedIds;
};

// Called once: none on success, else an error text.
using ConsentCompletion = std::function<void(std::optional<std::string> error)>;

// The IAB TCF keys the answer is stored under.
inline constexpr const char* kTcfGdprApplies = "IABTCF_gdprApplies";          // int 1 / 0
inline constexpr const char* kTcfPurposeConsents = "IABTCF_PurposeConsents";  // ten 0/1 digits
inline constexpr const char* kTcfString = "IABTCF_TCString";                  // TC string

// Button object names of the forms (under AdsOverlay/ConsentForm).
inline constexpr const char* kConsentButton = "ConsentButton";              // "Consent"
inline constexpr const char* kDoNotConsentButton = "DoNotConsentButton";    // "Do not consent"
inline constexpr const char* kManageOptionsButton = "ManageOptionsButton";  // "Manage options"

class Consent {
public:
    // Fetches the device profile (consent region) and settles the status from it and the stored
    // answer. Error text on a network or HTTP error (the status is left as it was).
    void RequestInfoUpdate(const ConsentRequestParameters& parameters, ConsentCompletion done);
    ConsentStatus status() const;
    // NotRequired, or Obtained with purpose 1 (store and access information) consented.
    bool CanRequestAds() const;
    PrivacyOptionsRequirement privacyOptionsRequirement() const;
    bool formAvailable() const;  // after an update that found the device in the region

    // Shows the consent form when the status is Required; calls back when it is answered (or at
    // once with none when no form is needed, or with an error when no update came first).
    void LoadAndShowFormIfRequired(ConsentCompletion done);
    // Shows the form again so the player can change the answer; error when privacy options are
    // not required or no update came first.
    void ShowPrivacyOptionsForm(ConsentCompletion done);
    bool formShowing() const;

    // Forgets the stored answer (the keys are removed and flushed) and the status.
    void Reset();

private:
    friend struct ads_detail::SdkCore;
    explicit Consent(ads_detail::SdkCore& core) : core_(core) {}
    ads_detail::SdkCore& core_;
};

}  // namespace engine
