// The words the SDK stand-in puts on screen (consent dialog, privacy options, advert chrome), in
// the device's language as a real SDK does: Turkish on a Turkish system, English otherwise.
// Only these two languages; numbers are put in by the callers.
#pragma once
#include <string>
#include <vector>

namespace engine {

enum class SdkLanguage { English, Turkish };

// From the device's English language name ("Turkish", "English", "Unknown", ...).
SdkLanguage SdkLanguageFor(const std::string& languageName);

struct SdkTexts {
    const char* yourPrivacy;
    const char* privacyOptions;
    const char* message;
    const char* consent;
    const char* doNotConsent;
    const char* manageOptions;
    const char* confirmChoices;
    const char* on;  // after a purpose's name
    const char* off;
    const char* purposes[10];  // the TCF purposes 1 to 10
    const char* testAd;
    const char* rewardEarned;
    // "<before> 5 <after>": the seconds left until the reward / the close control.
    const char* rewardInBefore;
    const char* rewardInAfter;
    const char* closeInBefore;
    const char* closeInAfter;
};

const SdkTexts& SdkTextsFor(SdkLanguage language);
// Every text of one language, for checks that each can be drawn.
std::vector<std::string> AllSdkTexts(SdkLanguage language);

}  // namespace engine
