// The SDK stand-in's two text tables.
#include "engine/ads/SdkTexts.h"

namespace engine {

namespace {

// Maps a language name to one of two constant tables and hands out a reference to it.
// SdkLanguageFor picks the enum value, SdkTextsFor turns that into a table, and AllSdkTexts
// flattens a table into finished strings with sample numbers filled in. Nothing here changes after
// start-up, so no call order or locking is needed.
const SdkTexts kEnglish = {
    "Your privacy",
    "Privacy options",
    "We and our advertising partners store and access information on your device and use it to "
    "show adverts and measure them. You can change your choice at any time in the settings.",
    "Consent",
    "Do not consent",
    "Manage options",
    "Confirm choices",
    ": On",
    ": Off",
    {"Store and/or access information on a device", "Use limited data to select advertising",
     "Create profiles for personalised advertising", "Use profiles to select personalised advertising",
     "Create profiles to personalise content", "Use profiles to select personalised content",
     "Measure advertising performance", "Measure content performance", "Understand audiences through statistics",
     "Develop and improve services"},
    "Test Ad",
    "Reward earned",
    "Reward in ",
    " s",
    "Close in ",
    " s",
};

// Values are matched to the fields of SdkTexts by position alone, so a new field needs its text at
// the same place in both tables. The countdown pieces carry their own spaces: "Ödüle " + "5" + "
// sn" reads "Ödüle 5 sn".
const SdkTexts kTurkish = {
    "Gizliliğiniz",
    "Gizlilik seçenekleri",
    "Biz ve reklam ortaklarımız cihazınızda bilgi saklar, bu bilgilere erişir ve bunları reklam "
    "göstermek ve ölçmek için kullanırız. Seçiminizi ayarlardan istediğiniz zaman değiştirebilirsiniz.",
    "Kabul ediyorum",
    "Kabul etmiyorum",
    "Seçenekleri yönet",
    "Seçimleri onayla",
    ": Açık",
    ": Kapalı",
    {"Cihazda bilgi saklama ve/veya bilgiye erişme", "Reklam seçmek için sınırlı veri kullanma",
     "Kişiselleştirilmiş reklam için profil oluşturma", "Kişiselleştirilmiş reklam seçmek için profil kullanma",
     "İçeriği kişiselleştirmek için profil oluşturma", "Kişiselleştirilmiş içerik seçmek için profil kullanma",
     "Reklam performansını ölçme", "İçerik performansını ölçme", "İstatistiklerle kitleleri anlama",
     "Hizmetleri geliştirme ve iyileştirme"},
    "Test Reklamı",
    "Ödül kazanıldı",
    "Ödüle ",
    " sn",
    "Kapatmaya ",
    " sn",
};

}  // namespace

// The comparison is exact and case-sensitive: "turkish", "Unknown" and an empty name all give
// English.
SdkLanguage SdkLanguageFor(const std::string& languageName) {
    return languageName == "Turkish" ? SdkLanguage::Turkish : SdkLanguage::English;
}

const SdkTexts& SdkTextsFor(SdkLanguage language) { return language == SdkLanguage::Turkish ? kTurkish : kEnglish; }

// Returns 31 strings: nine plain texts, two countdowns with a sample 5, and an on and an off line
// for each of the ten purposes.
std::vector<std::string> AllSdkTexts(SdkLanguage language) {
    const SdkTexts& t = SdkTextsFor(language);
    std::vector<std::string> all = {t.yourPrivacy,
                                    t.privacyOptions,
                                    t.message,
                                    t.consent,
                                    t.doNotConsent,
                                    t.manageOptions,
                                    t.confirmChoices,
                                    t.testAd,
                                    t.rewardEarned,
                                    std::string(t.rewardInBefore) + "5" + t.rewardInAfter,
                                    std::string(t.closeInBefore) + "5" + t.closeInAfter};
    for (const char* p : t.purposes) {
        // The "10. " is a sample number put before every purpose, not its index.
        all.push_back(std::string("10. ") + p + t.on);
        all.push_back(std::string("10. ") + p + t.off);
    }
    return all;
}

}  // namespace engine
