// Reads the consent string through the advertising SDK's preference accessor.
#include "Codes/services/ads/AyarlarPanel.h"

#include "engine/ads/AdsSdk.h"
#include "engine/platform/Prefs.h"

void AyarlarPanel::ConsetButonAyarlariniYap() {
    engine::Prefs& prefs = world().GetSystem<engine::AdsSdk>().defaultPreferences();
    // The presence of the key decides, not its content: a stored but empty string still shows the
    // button, and without the key a button that was visible is hidden again.
    const bool var = prefs.HasKey("IABTCF_PurposeConsents");
    const std::string consentInfo = var ? prefs.GetString("IABTCF_PurposeConsents") : "";
    log().Info("consentInfo:+" + consentInfo + "+");
    if (PrivacySettingsBtnObj) PrivacySettingsBtnObj->SetActive(var);
    else log().Warning("AyarlarPanel: no privacy settings button set");
}
