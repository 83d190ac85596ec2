// The consent library: the status settled from the ad server's consent region and the stored
// answer, and the consent dialog on the SDK's overlay canvas ("Consent", "Do not consent",
// "Manage options" with one switch per TCF purpose). Answers are written under the IAB TCF
// keys and flushed at once. Completions are always raised on the main thread at step 2.
#include "engine/ads/Consent.h"

#include <chrono>

#include "engine/ads/detail/SdkCore.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"

namespace engine {

// Turns the player's consent into a status, stored keys and an on-screen form.
// LoadConsentFromPrefs seeds the status from what is stored, and a successful RequestInfoUpdate
// then settles it from the consent region; both forms are refused until such an update has come.
// ShowConsentForm builds the dialog, ShowConsentOptions turns it into ten switches, and the
// answering buttons end in AnswerConsent, which stores the answer and takes the form down. The
// state is shared through SdkCore: consentStatus, choices, consentForm and the pending formDone.
// Completions go through PostMain instead of being called directly.
const char* ConsentStatusName(ConsentStatus s) {
    switch (s) {
        case ConsentStatus::Unknown: return "Unknown";
        case ConsentStatus::NotRequired: return "NotRequired";
        case ConsentStatus::Required: return "Required";
        case ConsentStatus::Obtained: return "Obtained";
    }
    // Reached by a value outside the enum. The switch has no default, so a compiler can warn when
    // a new status is added without a case.
    return "Unknown";
}

const char* PrivacyOptionsRequirementName(PrivacyOptionsRequirement r) {
    switch (r) {
        case PrivacyOptionsRequirement::Unknown: return "Unknown";
        case PrivacyOptionsRequirement::NotRequired: return "NotRequired";
        case PrivacyOptionsRequirement::Required: return "Required";
    }
    return "Unknown";
}

namespace ads_detail {

namespace {

// An answer counts when all three keys agree: the applies flag is 1, the TC string is not empty
// and there are exactly ten purpose digits. If one is missing or the digits are cut short, say to
// nine, the player is asked again.
bool StoredAnswer(const Prefs& prefs) {
    return prefs.GetInt(kTcfGdprApplies) == 1 && !prefs.GetString(kTcfString).empty() &&
           prefs.GetString(kTcfPurposeConsents).size() == 10;
}

// Collects fields bit by bit, highest bit first, with no alignment between them, so the order and
// widths of the Put calls are the format itself.
class BitWriter {
public:
    // Keeps the low bits of the value and drops higher ones: Put(2, 6) appends 000010.
    void Put(unsigned long long value, int bits) {
        for (int i = bits - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1) != 0);
    }
    // Takes two capital letters as six bits each with A as 0: "EN" becomes 4 and 13, that is
    // 000100 001101.
    void Letters(const char* two) {
        for (int i = 0; i < 2; ++i) Put(static_cast<unsigned>(two[i] - 'A'), 6);
    }
    // Base64 with the URL alphabet and no padding, as TC strings are written.
    std::string Base64Url() const {
        static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string out;
        // Six bits make one character, and bits past the end count as 0. The 259 bits written by
        // EncodeTcString therefore give 44 characters, the last holding one real bit and five
        // zeros.
        for (size_t i = 0; i < bits_.size(); i += 6) {
            int v = 0;
            for (size_t j = 0; j < 6; ++j) v = (v << 1) | ((i + j < bits_.size() && bits_[i + j]) ? 1 : 0);
            out += kAlphabet[v];
        }
        return out;
    }

private:
    std::vector<bool> bits_;
};

}  // namespace

std::string EncodeTcString(const std::array<bool, 10>& purposes, long long unixSeconds) {
    // The core segment of a version 2 TC string, with no vendors and no publisher restrictions.
    BitWriter w;
    // TC strings count time in tenths of a second. 1,700,000,000 seconds become 17,000,000,000,
    // which fits the 36 bits below (up to about 68.7 billion).
    const unsigned long long deciseconds = static_cast<unsigned long long>(unixSeconds) * 10;
    w.Put(2, 6);             // version
    w.Put(deciseconds, 36);  // created
    w.Put(deciseconds, 36);  // last updated
    w.Put(300, 12);          // consent management platform id
    w.Put(1, 12);            // its version
    w.Put(1, 6);             // consent screen
    w.Letters("EN");         // consent language
    w.Put(1, 12);            // vendor list version
    w.Put(4, 6);             // policy version
    w.Put(1, 1);             // service specific
    w.Put(0, 1);             // non-standard texts
    w.Put(0, 12);            // special feature opt-ins
    // Purpose 1 is the highest of the 24 bits, so index 0 sets bit 23 and index 9 sets bit 14. All
    // ten consented gives 0xFFC000; the lower 14 bits stay 0.
    unsigned long long consents = 0;
    for (int i = 0; i < 10; ++i)
        if (purposes[static_cast<size_t>(i)]) consents |= 1ull << (23 - i);
    w.Put(consents, 24);  // purpose consents
    w.Put(0, 24);         // legitimate interests
    w.Put(0, 1);          // purpose one treatment
    w.Letters("AA");      // publisher country
    w.Put(0, 16);         // vendor consents: none
    w.Put(0, 1);
    w.Put(0, 16);  // vendor legitimate interests: none
    w.Put(0, 1);
    w.Put(0, 12);  // publisher restrictions: none
    return w.Base64Url();
}

// Gives a status before any network reply. HasKey separates a stored 0, which means consent was
// not required, from a key that was never written, which leaves Unknown.
void SdkCore::LoadConsentFromPrefs() {
    Prefs& prefs = world.prefs();
    if (StoredAnswer(prefs)) consentStatus = ConsentStatus::Obtained;
    else if (prefs.HasKey(kTcfGdprApplies) && prefs.GetInt(kTcfGdprApplies) == 0)
        consentStatus = ConsentStatus::NotRequired;
    else consentStatus = ConsentStatus::Unknown;
    std::string stored = prefs.GetString(kTcfPurposeConsents);
    // Digits beyond the end of a short string count as refused: "101" switches on purposes 1 and 3
    // and leaves the other eight off.
    for (size_t i = 0; i < 10; ++i) choices[i] = i < stored.size() && stored[i] == '1';
}

// Callers must check that no form is up, because formDone is overwritten here. The flag changes
// only the title; the buttons and the way the answer is stored are the same for both forms.
void SdkCore::ShowConsentForm(bool privacyOptions, ConsentCompletion done) {
    formDone = std::move(done);
    const float h = static_cast<float>(world.screenHeight());
    // 2.2% of the screen height but at least 14 pixels: 1920 gives about 42, while 600 would give
    // 13.2 and so uses 14.
    const float text = std::max(14.0f, h * 0.022f);
    SceneObject& root = Overlay();
    RectTransform& rt = MakeRect(world, "ConsentForm", &root.transform());
    rt.setAnchorMin({0, 0});
    rt.setAnchorMax({1, 1});
    rt.setSizeDelta({0, 0});
    UIImage& dim = rt.object().AddComponent<UIImage>();
    dim.color = {0, 0, 0, 0.6f};  // the game underneath cannot be touched while it is up

    RectTransform& dialog = MakeRect(world, "Dialog", &rt);
    dialog.setAnchorMin({0.06f, 0.2f});
    dialog.setAnchorMax({0.94f, 0.8f});
    dialog.setSizeDelta({0, 0});
    dialog.object().AddComponent<UIImage>().color = {0.97f, 0.97f, 0.97f, 1};

    const Color ink{0.1f, 0.1f, 0.12f, 1};
    const SdkTexts& words = texts();
    Text& title = AddText(world, rt, "Title", privacyOptions ? words.privacyOptions : words.yourPrivacy, text * 1.5f,
                          {0.1f, 0.7f}, {0.9f, 0.78f}, ink);
    title.bold = true;
    title.shrinkToFit = true;
    // Texts and buttons are children of the form root, not of the dialog. Their anchors are thus
    // fractions of the whole screen, and ShowConsentOptions finds them among the root's direct
    // children.
    AddText(world, rt, "Message", words.message, text, {0.1f, 0.5f}, {0.9f, 0.7f}, ink).shrinkToFit = true;
    // The buttons hold the core weakly, so a form left in the scene does not keep it alive, and a
    // click after it is gone does nothing.
    std::weak_ptr<SdkCore> weak = weak_from_this();
    AddButton(world, rt, kConsentButton, words.consent, text, {0.1f, 0.41f}, {0.9f, 0.48f}, {0.1f, 0.45f, 0.9f, 1},
              [weak] {
                  std::array<bool, 10> all;
                  all.fill(true);
                  if (auto c = weak.lock()) c->AnswerConsent(all);
              });
    AddButton(world, rt, kDoNotConsentButton, words.doNotConsent, text, {0.1f, 0.32f}, {0.9f, 0.39f},
              {0.35f, 0.35f, 0.4f, 1}, [weak] {
                  std::array<bool, 10> none{};
                  if (auto c = weak.lock()) c->AnswerConsent(none);
              });
    AddButton(world, rt, kManageOptionsButton, words.manageOptions, text, {0.1f, 0.23f}, {0.9f, 0.30f},
              {0.55f, 0.55f, 0.6f, 1}, [weak] {
                  if (auto c = weak.lock()) c->ShowConsentOptions();
              });
    consentForm = rt.objectRef();
}

// Reuses the open form: the message and the three buttons are hidden, the title stays, and the
// switches and the save button take their place.
void SdkCore::ShowConsentOptions() {
    SceneObject* form = consentForm.get();
    if (!form) return;
    for (const char* name : {"Message", kConsentButton, kDoNotConsentButton, kManageOptionsButton})
        for (SceneObject* child : form->children())
            if (child->name() == name) child->SetActive(false);
    const float text = std::max(12.0f, world.screenHeight() * 0.016f);
    std::weak_ptr<SdkCore> weak = weak_from_this();
    for (int i = 0; i < 10; ++i) {
        // Rows step down by 0.042 and are 0.037 high. The first spans 0.653 to 0.69 and the tenth
        // 0.275 to 0.312, just above the save button, whose top is at 0.26.
        const float top = 0.69f - i * 0.042f;
        const SdkTexts* words = &texts();  // a static table
        auto label = [i, words](bool on) {
            return std::to_string(i + 1) + ". " + words->purposes[i] + (on ? words->on : words->off);
        };
        Button& b = AddButton(world, form->transform(), "Purpose" + std::to_string(i + 1),
                              label(choices[static_cast<size_t>(i)]), text, {0.1f, top - 0.037f}, {0.9f, top},
                              {0.3f, 0.3f, 0.35f, 1}, {});
        // The listener needs the button to rewrite its label, but the button exists only after
        // AddButton returns, so the listener is added afterwards.
        Ref<Button> self(&b);
        b.onClick.AddListener([weak, i, self, label] {
            auto c = weak.lock();
            if (!c) return;
            // The switch edits choices directly; the preferences change only when the save button
            // calls AnswerConsent.
            auto& on = c->choices[static_cast<size_t>(i)];
            on = !on;
            if (Button* button = self.get())
                if (Text* t = button->object().GetComponentInChildren<Text>()) t->text = label(on);
        });
    }
    AddButton(world, form->transform(), "SaveButton", texts().confirmChoices, text * 1.2f, {0.1f, 0.21f}, {0.9f, 0.26f},
              {0.1f, 0.45f, 0.9f, 1}, [weak] {
                  if (auto c = weak.lock()) c->AnswerConsent(c->choices);
              });
}

void SdkCore::AnswerConsent(const std::array<bool, 10>& purposes) {
    // The save button passes choices itself, so this can be a self-assignment, which leaves the
    // array as it is.
    choices = purposes;
    std::string digits;
    // One digit per purpose in order: consent to 1 and 3 gives "1010000000". StoredAnswer relies
    // on the length of ten.
    for (bool p : purposes) digits += p ? '1' : '0';
    const long long now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    Prefs& prefs = world.prefs();
    prefs.SetInt(kTcfGdprApplies, 1);
    prefs.SetString(kTcfPurposeConsents, digits);
    prefs.SetString(kTcfString, EncodeTcString(purposes, now));
    std::optional<std::string> error;
    // A failed flush is reported to the completion, yet the status still becomes Obtained and the
    // form closes, so the answer holds for this run.
    if (!prefs.Flush()) error = "The consent answer could not be stored.";
    consentStatus = ConsentStatus::Obtained;
    // This runs inside a click on one of the form's own buttons, so the form is hidden and queued
    // for Sweep, not destroyed here.
    Dispose(consentForm);
    ConsentCompletion done = std::move(formDone);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly.
    formDone = {};
    PostMain([done, error] {
        if (done) done(error);
    });
}

}  // namespace ads_detail

// ---------------------------------------------------------------- the public face

void Consent::RequestInfoUpdate(const ConsentRequestParameters& parameters, ConsentCompletion done) {
    // The reply can arrive after the core is gone; it is then dropped and the completion is not
    // called.
    std::weak_ptr<ads_detail::SdkCore> weak = core_.weak_from_this();
    const DebugGeography geo = parameters.debugGeography;
    core_.FetchDevice([weak, geo, done](const std::string& error) {
        auto core = weak.lock();
        if (!core) return;
        std::optional<std::string> result;
        if (!error.empty()) {
            result = "Consent information update failed: " + error;
        } else {
            core->consentUpdated = true;
            // A debug geography wins over the profile: InRegion gives true and OutsideRegion false
            // whatever the server said. The profile decides only when it is Disabled.
            core->consentRegion =
                geo == DebugGeography::InRegion || (geo == DebugGeography::Disabled && core->profile.consentRegion);
            Prefs& prefs = core->world.prefs();
            if (core->consentRegion) {
                core->consentStatus =
                    ads_detail::StoredAnswer(prefs) ? ConsentStatus::Obtained : ConsentStatus::Required;
                core->privacy = PrivacyOptionsRequirement::Required;
            } else {
                core->consentStatus = ConsentStatus::NotRequired;
                core->privacy = PrivacyOptionsRequirement::NotRequired;
                // Lets the next start settle on NotRequired without the network. StoredAnswer
                // needs a 1 here, so an earlier answer stops counting as well.
                prefs.SetInt(kTcfGdprApplies, 0);
                prefs.Flush();
            }
        }
        core->PostMain([done, result] {
            if (done) done(result);
        });
    });
}

ConsentStatus Consent::status() const { return core_.consentStatus; }

// Unknown and Required both give false. No update has to come first: a status restored from the
// preferences is enough.
bool Consent::CanRequestAds() const {
    if (core_.consentStatus == ConsentStatus::NotRequired) return true;
    if (core_.consentStatus != ConsentStatus::Obtained) return false;
    return !core_.ConsentRefused();
}

PrivacyOptionsRequirement Consent::privacyOptionsRequirement() const { return core_.privacy; }

bool Consent::formAvailable() const { return core_.consentUpdated && core_.consentRegion; }

bool Consent::formShowing() const { return static_cast<bool>(core_.consentForm); }

// The checks run in order: no update yet, something already on screen, no form needed. The last is
// a success, so a player who has answered gets a completion without an error and sees no form.
void Consent::LoadAndShowFormIfRequired(ConsentCompletion done) {
    auto fail = [&](const char* why) {
        std::string e = why;
        core_.PostMain([done, e] {
            if (done) done(e);
        });
    };
    if (!core_.consentUpdated) return fail("Consent information has not been updated yet.");
    if (core_.consentForm || core_.current) return fail("A consent form or full screen ad is already showing.");
    if (core_.consentStatus != ConsentStatus::Required) {
        core_.PostMain([done] {
            if (done) done(std::nullopt);
        });
        return;
    }
    core_.ShowConsentForm(false, std::move(done));
}

void Consent::ShowPrivacyOptionsForm(ConsentCompletion done) {
    auto fail = [&](const char* why) {
        std::string e = why;
        core_.PostMain([done, e] {
            if (done) done(e);
        });
    };
    if (!core_.consentUpdated) return fail("Consent information has not been updated yet.");
    // Tests the requirement and not the status, because in the region it stays Required after an
    // answer; that is what lets the player open the form again.
    if (core_.privacy != PrivacyOptionsRequirement::Required) return fail("Privacy options are not required.");
    if (core_.consentForm || core_.current) return fail("A consent form or full screen ad is already showing.");
    core_.ShowConsentForm(true, std::move(done));
}

// Clearing consentUpdated means that another RequestInfoUpdate must succeed before either form can
// be shown.
void Consent::Reset() {
    Prefs& prefs = core_.world.prefs();
    for (const char* key : {kTcfGdprApplies, kTcfPurposeConsents, kTcfString}) prefs.DeleteKey(key);
    prefs.Flush();
    core_.consentStatus = ConsentStatus::Unknown;
    core_.privacy = PrivacyOptionsRequirement::Unknown;
    core_.consentUpdated = false;
    core_.choices = {};
}

}  // namespace engine
