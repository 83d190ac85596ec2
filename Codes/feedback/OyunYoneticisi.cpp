// Game manager of a scene. The photo capture (HiResScreenShots2) and the interstitial request are
// reached by type name and bound operation, the way scene events call them, so this file does
// not depend on the photo code or on the advert dispatch.
#include "Codes/feedback/OyunYoneticisi.h"

#include <cstring>
#include <string>

#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"

using namespace engine;

namespace {

// Compares the text of the type names, so the caller needs no header of the component's class.
// Components already marked for destruction are passed over, and a null object gives null.
Component* ComponentOfType(SceneObject* o, const char* typeName) {
    if (!o) return nullptr;
    for (auto& c : o->components())
        if (!c->destroyRequested() && std::strcmp(c->TypeName(), typeName) == 0) return c.get();
    return nullptr;
}

// Runs a component's bound operation that takes no argument; false when it offers none.
bool CallBound(Component& c, const std::string& op) {
    // Bindings reports each operation to this visitor, which keeps the first one whose name
    // matches and ignores the rest.
    struct Finder : BindingVisitor {
        std::string want;
        Call found;
        void Operation(const char* name, Call call) override {
            if (!found && want == name) found = std::move(call);
        }
    } f;
    f.want = op;
    c.Bindings(f);
    if (!f.found) return false;
    // The call is made after Bindings has returned, so the operation does not run in the middle of
    // the visit.
    f.found(c, BindingArg{});
    return true;
}

}  // namespace

void OyunYoneticisi::Fields(FieldVisitor& v) {
    v("adsM", adsM);
    v("geriSayimTxtObj", geriSayimTxtObj);
    v("GetCoinsPanelObj", GetCoinsPanelObj);
    v("mainCamObj", mainCamObj);
    v("sesEfektAudio", sesEfektAudio);
    v("clipler", clipler);
    v("audioPool", audioPool);
}

// Callers that go by name match these strings exactly, so a renamed string no longer reaches its
// method.
void OyunYoneticisi::Bindings(BindingVisitor& v) {
    v("EffectPlay2", &OyunYoneticisi::EffectPlay2);
    v("EffectStop", &OyunYoneticisi::EffectStop);
    v("StopEffect", &OyunYoneticisi::StopEffect);
    v("Titret", &OyunYoneticisi::Titret);
    v("SaveAndScreenShot", &OyunYoneticisi::SaveAndScreenShot);
}

void OyunYoneticisi::OnStart() {
    // An AdsManager on this same object takes precedence over the one assigned in the scene;
    // without one the assigned reference stays.
    if (auto* a = GetComponent<AdsManager>()) adsM = a;
}

// Shared guard of the methods that use sesEfektAudio; who puts the calling operation's name into
// the warning.
bool OyunYoneticisi::KaynakVar(const char* who) {
    if (sesEfektAudio) return true;
    log().Warning(std::string("OyunYoneticisi.") + who + ": sesEfektAudio atanmadı");
    return false;
}

// Refuses a negative index, one past the end and an empty slot. With four clips 0 to 3 can
// succeed; -1 is caught before the cast to size_t would turn it into a huge number.
std::shared_ptr<AudioClip> OyunYoneticisi::Klip(int index, const char* who) {
    if (index < 0 || index >= static_cast<int>(clipler.size()) || !clipler[static_cast<size_t>(index)]) {
        log().Warning(std::string("OyunYoneticisi.") + who + ": clipler[" + std::to_string(index) + "] yok");
        return nullptr;
    }
    return clipler[static_cast<size_t>(index)];
}

void OyunYoneticisi::EffectPlay2(int index) { EffectPlaywithPitch(index, 1.0f); }

void OyunYoneticisi::EffectPlay(int index, bool pitch) {
    EffectPlaywithPitch(index, pitch ? world().random().Range(0.8f, 1.5f) : 1.0f);
}

void OyunYoneticisi::EffectPlaywithRandomPitch(int index, float minpitch, float maxpitch) {
    EffectPlaywithPitch(index, world().random().Range(minpitch, maxpitch));
}

// EffectPlay2, EffectPlay and EffectPlaywithRandomPitch all end here, so their warnings carry the
// name EffectPlay.
void OyunYoneticisi::EffectPlaywithPitch(int index, float pitch) {
    if (!KaynakVar("EffectPlay")) return;
    auto clip = Klip(index, "EffectPlay");
    if (!clip) return;
    // Pitch is a setting of the shared source and not an argument of the one-shot, so it is set
    // before each play.
    sesEfektAudio->setPitch(pitch);
    sesEfektAudio->PlayOneShot(clip);
}

void OyunYoneticisi::EffectPlaywithPitchandTime(int index, float pitch, float startTime) {
    if (!KaynakVar("EffectPlaywithPitchandTime")) return;
    auto clip = Klip(index, "EffectPlaywithPitchandTime");
    // The start must lie before the clip's end: for a 2 s clip 1.9 plays and 2.0 does not. Written
    // as a negated "less than", the test also turns away a NaN start time.
    if (!clip || !(startTime < clip->length())) return;
    // A new clip resets the play position, so the clip goes first.
    sesEfektAudio->setClip(clip);
    sesEfektAudio->setTime(startTime);
    sesEfektAudio->setPitch(pitch);
    sesEfektAudio->Play();
}

void OyunYoneticisi::EffectStop() {
    if (!KaynakVar("EffectStop")) return;
    sesEfektAudio->setPitch(1);
    sesEfektAudio->Stop();
}

// Unlike EffectStop this leaves the source's pitch as it was, and it does nothing when the source
// is not playing.
void OyunYoneticisi::StopEffect() {
    if (!KaynakVar("StopEffect")) return;
    if (sesEfektAudio->isPlaying()) sesEfektAudio->Stop();
}

void OyunYoneticisi::AudioPoolPlaywithPitch(int index, float pitch) {
    if (!audioPool) {
        log().Warning("OyunYoneticisi.AudioPoolPlaywithPitch: audioPool atanmadı");
        return;
    }
    AudioSource* s = audioPool->GetAvailableSource();
    // Null means an empty pool or a source destroyed from outside; the pool logs the second case
    // itself, so no warning is added here.
    if (!s) return;
    auto clip = Klip(index, "AudioPoolPlaywithPitch");
    if (!clip) return;
    // Pitch and clip are set on the pooled source alone, so sounds that overlap can each have
    // their own pitch.
    s->setPitch(pitch);
    s->setClip(clip);
    s->Play();
}

void OyunYoneticisi::Titret(float sec) { StartRoutine(TitretRoutine(sec)); }

Routine OyunYoneticisi::TitretRoutine(float sec) {
    world().device().Vibrate();
    co_await WaitSeconds{sec};
}

// The photo is requested before the coins panel is switched on and the advert is requested. The
// three steps are independent: a missing photo component or app manager is logged and the
// remaining steps still run.
void OyunYoneticisi::SaveAndScreenShot() {
    Component* foto = ComponentOfType(mainCamObj.get(), "HiResScreenShots2");
    // The null test comes first, so CallBound is not reached without a component; one warning
    // covers both a missing component and a missing operation.
    if (!foto || !CallBound(*foto, "KameradanGoruntuKaydet3"))
        log().Warning("OyunYoneticisi.SaveAndScreenShot: mainCamObj üzerinde HiResScreenShots2 yok");
    if (GetCoinsPanelObj) GetCoinsPanelObj->SetActive(true);
    AppManager* appM = adsM ? adsM->appM.get() : nullptr;
    if (!appM) log().Warning("OyunYoneticisi.SaveAndScreenShot: uygulama yöneticisi (adsM.appM) yok");
    else if (!CallBound(*appM, "GecisReklamGoster"))
        log().Warning("OyunYoneticisi.SaveAndScreenShot: AppManager GecisReklamGoster sunmuyor");
}
