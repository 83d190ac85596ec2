// Shared panel helpers. A missing source, clip or scene object is logged and skipped, so a panel
// opened in a bare test scene or tool does its other steps.
#include "Codes/panels/SonucPaneli.h"

#include "Codes/level/SceneChanger.h"
#include "Codes/services/ads/AdsManager.h"
#include "engine/core/World.h"

using namespace engine;

// Gives the result panels a rate-limited sound and a chain of lookups that starts at the cached
// scene object. The advert and scene-changer getters both go through SahneObjesi and may return
// null, so callers test the result before use, as Gonder does.
void SonucPaneli::Fields(FieldVisitor& v) {
    v("sesEfektAudio", sesEfektAudio);
    v("clipler", clipler);
    v("minimumSesAraligi", minimumSesAraligi);
    v("sceneObj", sceneObj);
}

void SonucPaneli::EffectPlaywithPitch(int index, float pitch) {
    float now = static_cast<float>(time().time());
    // With the default 0.05, a sound at 2.00 s drops one asked for at 2.03 s. The starting value
    // of -1 lets a sound through even at time 0.
    if (now - sonSesZamani < minimumSesAraligi) return;
    AudioSource* source = sesEfektAudio.get();
    // The range tests must stay ahead of the element access, which relies on them.
    if (!source || index < 0 || index >= static_cast<int>(clipler.size()) || !clipler[static_cast<size_t>(index)]) {
        log().Warning(std::string(TypeName()) + ": ses kaynağı ya da klip " + std::to_string(index) + " yok");
        return;
    }
    // Stamped only once a clip is sure to play, so a failed request does not hold back the next
    // one.
    sonSesZamani = now;
    source->setPitch(pitch);
    source->PlayOneShot(clipler[static_cast<size_t>(index)]);
}

SceneObject* SonucPaneli::SahneObjesi() {
    if (!sceneObj) sceneObj = Ref<SceneObject>(world().FindWithTag("sceneObj"));
    if (!sceneObj) log().Warning(std::string(TypeName()) + ": no object tagged sceneObj");
    return sceneObj.get();
}

AdsManager* SonucPaneli::Reklamlar() {
    SceneObject* s = SahneObjesi();
    AdsManager* ads = s ? s->GetComponent<AdsManager>() : nullptr;
    // Testing s as well avoids a second warning when SahneObjesi has already logged the missing
    // object.
    if (s && !ads) log().Warning(std::string(TypeName()) + ": no AdsManager on sceneObj");
    return ads;
}

SceneChanger* SonucPaneli::SahneDegistirici() {
    SceneObject* s = SahneObjesi();
    SceneChanger* changer = s ? s->GetComponent<SceneChanger>() : nullptr;
    if (s && !changer) log().Warning(std::string(TypeName()) + ": no SceneChanger on sceneObj");
    return changer;
}

void SonucPaneli::Gonder(const std::string& olay) {
    if (AdsManager* ads = Reklamlar()) ads->SunucuyaTıklamaVerisiGonder(olay);
}
