// Swallow decision and its effects, in the fixed order the level relies on. A missing scene
// piece (camera, canvas, template, clip) skips only the effect that needs it, with a log line;
// the object is still removed and scored.
#include "Codes/level/DelikTrigger.h"

#include "Codes/level/DelikTextTakip.h"
#include "Codes/level/PrefDegiskenler.h"
#include "Codes/level/PrefPopupMoveToTarget.h"
#include "Codes/level/ScorePopupMovement.h"
#include "Codes/level/YutulmaHareketi.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Device.h"
#include "engine/ui/Graphic.h"

using namespace engine;

// Decides whether an object entering the trigger is swallowed and carries out the results.
// OnTriggerEnter checks the tag, the object's PrefDegiskenler and the hole's level, which comes
// from the DelikTextTakip found through holeTransform; a failure in any of these ends the call
// before anything changes. After that the helpers each handle one effect and return early by
// themselves when they cannot run, so the removal behaviour and the points still follow. The
// picture and the popup both start from the object's position projected to the screen.
void DelikTrigger::Fields(FieldVisitor& v) {
    v("holeTransform", holeTransform);
    v("sesEfektAudio", sesEfektAudio);
    v("clipler", clipler);
    v("minimumSesAraligi", minimumSesAraligi);
    v("rawImagePopupPrefab", rawImagePopupPrefab);
    v("rawImageYutulanPrefab", rawImageYutulanPrefab);
    v("uiCanvas", uiCanvas);
    v("mainCamera", mainCamera);
    v("toplamPuan", toplamPuan);
    v("kartlarEmptyObj", kartlarEmptyObj);
    v("slimeAgizAcikObj", slimeAgizAcikObj);
    v("slimeAgizKapaliObj", slimeAgizKapaliObj);
}

void DelikTrigger::OnTriggerEnter(Collider& other) {
    SceneObject& o = other.object();
    if (!o.CompareTag("yutulacakObj")) {
        log().Info("slimeLog yutulacakObj else " + o.name());
        return;
    }
    auto* veri = o.GetComponent<PrefDegiskenler>();
    if (!veri) {
        log().Error("DelikTrigger: PrefDegiskenler yok: " + o.name());
        return;
    }
    Transform* hole = holeTransform.get();
    auto* takip = hole ? hole->object().GetComponent<DelikTextTakip>() : nullptr;
    if (!takip) {
        log().Error("DelikTrigger: holeTransform üzerinde DelikTextTakip yok");
        return;
    }
    int lObj = veri->yenilecegiDelikLevel;
    int lHole = takip->delikAktifLevel;
    // Equal levels pass: an object of level 2 is refused at hole level 1 and swallowed from 2 on.
    if (lObj > lHole) {
        log().Info("slimeLog yenilecegiDelikLevel > delikLevel else  " + o.name());
        log().Info("slimeLog yenilecegiDelikLevel=" + std::to_string(lObj));
        log().Info("slimeLog delikLevel=" + std::to_string(lHole));
        return;
    }

    // Copied before YutulmaHareketi is added, so both screen effects start from the place where
    // the object was caught.
    Vec3 pos = o.transform().position();
    SlimeYe();
    log().Info("Yutuldu ve merkeze çekiliyor: " + o.name());
    EffectPlaywithPitch(0, 1.0f);
    YutulanObjeUcur(pos, veri->yutulanObjeTexture);
    ShowPopup(pos, veri->puanIndex);
    o.AddComponent<YutulmaHareketi>();
    world().device().HapticSelection();
    // puanIndex serves twice, as the index of the popup template and as the points: a value of 3
    // shows the fourth template and adds 3.
    toplamPuan += static_cast<float>(veri->puanIndex);
}

// The open and closed mouth objects are switched as a pair, and SlimeAgizKapat swaps them back
// after 0.1. Either one may be unset; the other still switches.
void DelikTrigger::SlimeYe() {
    if (SceneObject* acik = slimeAgizAcikObj.get()) acik->SetActive(true);
    if (SceneObject* kapali = slimeAgizKapaliObj.get()) kapali->SetActive(false);
    Schedule(&DelikTrigger::SlimeAgizKapat, 0.1);
}

void DelikTrigger::SlimeAgizKapat() {
    if (SceneObject* acik = slimeAgizAcikObj.get()) acik->SetActive(false);
    if (SceneObject* kapali = slimeAgizKapaliObj.get()) kapali->SetActive(true);
}

// The pitch passed in is ignored. Quick swallows climb in pitch instead: each call adds
// pitchArtisMiktari up to maxPitch, and a gap longer than pitchResetSuresi starts again at
// minPitch.
void DelikTrigger::EffectPlaywithPitch(int index, float /*dummy*/) {
    float now = static_cast<float>(time().time());
    // Measured from the last sound that played, not from the last call.
    float gap = now - sonSesZamani;
    if (gap > pitchResetSuresi) mevcutPitch = minPitch;
    else mevcutPitch = std::min(mevcutPitch + pitchArtisMiktari, maxPitch);
    // Comes after the pitch step, so a swallow too soon to be heard still raises the pitch of the
    // next sound.
    if (gap < minimumSesAraligi) return;
    AudioSource* source = sesEfektAudio.get();
    if (!source || index < 0 || index >= static_cast<int>(clipler.size()) || !clipler[static_cast<size_t>(index)]) {
        log().Error("DelikTrigger: ses kaynağı ya da klip " + std::to_string(index) + " yok");
        return;
    }
    sonSesZamani = now;
    source->setPitch(mevcutPitch);
    source->PlayOneShot(clipler[static_cast<size_t>(index)]);
}

bool DelikTrigger::ScreenPointAbove(Vec3 worldPos, Vec3& out) {
    Camera* cam = mainCamera.get();
    // The canvas is not needed for the projection, but both callers parent their new object to it
    // right after a true result, so it is checked here for them.
    if (!cam || !uiCanvas) {
        log().Error("DelikTrigger: mainCamera ya da uiCanvas atanmadı");
        return false;
    }
    out = cam->WorldToScreenPoint(worldPos + Vec3{0, 1, 0});
    return true;
}

// Sends one picture to the first card whose first child shows the swallowed object's texture. No
// matching card is a normal case and ends without a log line.
void DelikTrigger::YutulanObjeUcur(Vec3 worldPos, const std::shared_ptr<Texture>& prefYutulanObjeTexture) {
    SceneObject* kartlar = kartlarEmptyObj.get();
    if (!kartlar || !prefYutulanObjeTexture) return;
    // A snapshot: cards may be removed by pictures arriving while we look.
    std::vector<SceneObject*> kartListesi = kartlar->children();
    for (SceneObject* kart : kartListesi) {
        // A card already marked for removal can still be in the list; skipping it lets the next
        // card with the same picture be chosen.
        if (kart->destroyRequested() || kart->children().empty()) continue;
        SceneObject* yuz = kart->children().front();
        auto* raw = yuz->GetComponent<RawImage>();
        // Compared by name, so two separate texture objects with the same name count as a match.
        if (!raw || !raw->texture || raw->texture->name() != prefYutulanObjeTexture->name()) continue;
        Vec3 p;
        if (!rawImageYutulanPrefab) {
            log().Error("DelikTrigger: rawImageYutulanPrefab atanmadı");
            return;
        }
        if (!ScreenPointAbove(worldPos, p)) return;
        Ref<SceneObject> resim = world().Instantiate(*rawImageYutulanPrefab, &uiCanvas->transform());
        if (auto* r = resim->GetComponent<RawImage>()) r->texture = prefYutulanObjeTexture;
        resim->transform().setPosition(p + Vec3{0, 50, 0});
        resim->AddComponent<PrefPopupMoveToTarget>().targetObj = Ref<SceneObject>(yuz);
        // One picture per swallow, even when several cards show the same texture.
        return;
    }
}

void DelikTrigger::ShowPopup(Vec3 worldPos, int prefYutulanObjeIndex) {
    // The range is tested before the element is read, so a negative or too large index ends in the
    // log line, as does an empty slot.
    if (prefYutulanObjeIndex < 0 || prefYutulanObjeIndex >= static_cast<int>(rawImagePopupPrefab.size()) ||
        !rawImagePopupPrefab[static_cast<size_t>(prefYutulanObjeIndex)]) {
        log().Error("DelikTrigger: puan popup şablonu yok: " + std::to_string(prefYutulanObjeIndex));
        return;
    }
    Vec3 p;
    if (!ScreenPointAbove(worldPos, p)) return;
    Ref<SceneObject> popup =
        world().Instantiate(*rawImagePopupPrefab[static_cast<size_t>(prefYutulanObjeIndex)], &uiCanvas->transform());
    // 50 higher than the flying picture's start, which keeps the two apart at first.
    popup->transform().setPosition(p + Vec3{0, 100, 0});
    popup->AddComponent<ScorePopupMovement>();
}
