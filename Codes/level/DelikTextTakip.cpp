// Hole level state machine, label and slider, grow power-up. Level-ups happen only while
// waiting, one per growth-and-zoom cycle; the power-up and its end restart the growth from
// wherever the scale stands and never touch level, thresholds or speed.
#include "Codes/level/DelikTextTakip.h"

#include <cmath>
#include <string>

#include "Codes/level/ButonSliderGeriSayim.h"
#include "Codes/level/Hole.h"
#include "Codes/level/PuanSayaci.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"

using namespace engine;

namespace {
// Each frame reads the score, raises the level by at most one, eases the body scale and then the
// camera view toward their targets, and last updates the label and slider. Level-ups and the
// power-up change only hedefScale and hedefFieldOfView; OnUpdate moves the real values after them,
// so both sources can overlap. DelikGenislet spends one use and schedules DelikDaralt to take its
// growth back. OnStart has to run first, since it captures the starting scale and view that the
// targets build on.
constexpr float kBuyumeCarpani = 1.2f;
constexpr float kGorusAcisiArtisi = 6.0f;
// Compounds with each level: two level-ups give 1.15 × 1.15 = 1.3225 times the starting speed.
constexpr float kHizCarpani = 1.15f;
constexpr double kGenisletmeSuresi = 10.0;
}  // namespace

void DelikTextTakip::Fields(FieldVisitor& v) {
    v("delikTransform", delikTransform);
    v("mainCamera", mainCamera);
    v("textPrefab", textPrefab);
    v("sliderPrefab", sliderPrefab);
    v("gamePanel", gamePanel);
    v("delikLevelPuanEsikler", delikLevelPuanEsikler);
    v("delikAktifLevel", delikAktifLevel);
    v("aktifPuanEsik", aktifPuanEsik);
    v("delikTriggerObj", delikTriggerObj);
    v("fieldOfViewDegisimHizi", fieldOfViewDegisimHizi);
    v("scaleDegisimHizi", scaleDegisimHizi);
    v("sesEfektAudio", sesEfektAudio);
    v("clipler", clipler);
    v("minimumSesAraligi", minimumSesAraligi);
}

void DelikTextTakip::Bindings(BindingVisitor& v) {
    v("DelikGenislet", &DelikTextTakip::DelikGenislet);
    v("DelikDaralt", &DelikTextTakip::DelikDaralt);
}

int DelikTextTakip::Esik(int level) {
    if (level >= 0 && level < static_cast<int>(delikLevelPuanEsikler.size()))
        return delikLevelPuanEsikler[static_cast<size_t>(level)];
    if (!esikHatasiYazildi) {
        esikHatasiYazildi = true;
        log().Error("DelikTextTakip: delikLevelPuanEsikler içinde level " + std::to_string(level) + " yok");
    }
    return 0;
}

void DelikTextTakip::OnStart() {
    aktifPuanEsik = Esik(delikAktifLevel);
    if (SceneObject* panel = gamePanel.get()) {
        if (textPrefab) {
            textObj = world().Instantiate(*textPrefab, &panel->transform());
            // The cast gives null when the instance has no RectTransform; EtiketVeSlider then
            // skips the placement.
            textRect = Ref<RectTransform>(dynamic_cast<RectTransform*>(&textObj->transform()));
        }
        if (sliderPrefab) {
            sliderObj = world().Instantiate(*sliderPrefab, &panel->transform());
            sliderRect = Ref<RectTransform>(dynamic_cast<RectTransform*>(&sliderObj->transform()));
        }
    }
    // Reference values for the label's distance from the hole. They must be taken before any
    // growth, because later scales and views are divided by them.
    baslangicDelikScaleZ = transform().localScale().z;
    if (Camera* cam = mainCamera.get()) baslangicFieldOfView = cam->fieldOfView();
    hedefFieldOfView = baslangicFieldOfView;
    hedefScale = transform().localScale();
}

void DelikTextTakip::OnUpdate() {
    // If the trigger object is gone, toplamPuan keeps the last score read.
    if (SceneObject* t = delikTriggerObj.get())
        if (auto* trigger = triggerBileseni.Get(*t)) toplamPuan = trigger->toplamPuan;

    // A score equal to the threshold is not enough. The level stops at the last index, 4 for five
    // thresholds. The cast to int comes before the subtraction so that an empty list gives -1 and
    // no level-up, where unsigned arithmetic would wrap to a huge bound.
    if (aktifDurum == Durum::Bekle && toplamPuan > static_cast<float>(aktifPuanEsik) &&
        delikAktifLevel < static_cast<int>(delikLevelPuanEsikler.size()) - 1) {
        delikAktifLevel += 1;
        aktifPuanEsik = Esik(delikAktifLevel);
        // Multiplies the target, not the current scale, so growth is exact even if the last
        // animation was cut short: 1, 1.2, 1.44.
        hedefScale = hedefScale * kBuyumeCarpani;
        hedefFieldOfView += kGorusAcisiArtisi;
        if (Transform* d = delikTransform.get())
            if (auto* hole = d->object().GetComponent<Hole>()) hole->moveSpeed *= kHizCarpani;
        aktifDurum = Durum::DelikBuyuyor;
        EffectPlaywithPitch(0, 1.0f);
    }

    float dt = time().deltaTime();
    if (aktifDurum == Durum::DelikBuyuyor) {
        // The clamp keeps a long frame from overshooting: at speed 10, a 0.02 s frame covers 0.2
        // of the remaining way, and a 0.15 s frame gives 1.5, cut to 1.
        float f = std::min(1.0f, std::max(0.0f, dt * scaleDegisimHizi));
        Vec3 s = Lerp(transform().localScale(), hedefScale, f);
        float dx = s.x - hedefScale.x, dz = s.z - hedefScale.z;
        // Lerp covers only part of the distance each frame and might never arrive, so a gap under
        // 0.01 snaps to the target and ends the stage. Only x and z are measured; the snap sets y
        // as well.
        if (std::sqrt(dx * dx + dz * dz) < 0.01f) {
            s = hedefScale;
            aktifDurum = Durum::KameraAciyor;
        }
        transform().setLocalScale(s);
    }
    // Not an else: when growth finishes above, the camera takes its first step in the same frame.
    if (aktifDurum == Durum::KameraAciyor) {
        Camera* cam = mainCamera.get();
        if (!cam) {
            aktifDurum = Durum::Bekle;  // nothing to widen
        } else {
            float f = std::min(1.0f, std::max(0.0f, dt * fieldOfViewDegisimHizi));
            float fov = Lerp(cam->fieldOfView(), hedefFieldOfView, f);
            if (std::fabs(fov - hedefFieldOfView) < 0.01f) {
                fov = hedefFieldOfView;
                // Back to waiting, which is what allows the next level-up.
                aktifDurum = Durum::Bekle;
            }
            cam->setFieldOfView(fov);
        }
    }
    EtiketVeSlider();
}

void DelikTextTakip::EtiketVeSlider() {
    if (SceneObject* t = textObj.get())
        if (auto* text = etiketBileseni.Get(*t)) {
            if (etiketLevel != delikAktifLevel || etiketYazisi.empty()) {
                etiketYazisi = "Size " + std::to_string(delikAktifLevel + 1);
                etiketLevel = delikAktifLevel;
            }
            text->text = etiketYazisi;
        }
    if (SceneObject* s = sliderObj.get())
        if (auto* slider = sliderBileseni.Get(*s)) slider->setValue(SliderYuzde());

    Transform* hole = delikTransform.get();
    RectTransform* label = textRect.get();
    RectTransform* bar = sliderRect.get();
    Camera* cam = mainCamera.get();
    // Placement needs all four, but the label text and slider value above are already written by
    // now.
    if (!hole || !label || !bar || !cam) return;
    Vec3 s = cam->WorldToScreenPoint(hole->position());
    offsetOran = transform().localScale().z / baslangicDelikScaleZ;
    kameraOran = cam->fieldOfView() / baslangicFieldOfView;
    // A larger body pushes the label further down, a wider view pulls it closer. With the scale at
    // 1.2 times its start and the view gone from 60 to 66, the distance is 250 × 1.2 / 1.1, about
    // 273.
    Vec3 at{s.x, s.y - 250.0f * offsetOran / kameraOran, s.z};
    label->setPosition(at);
    bar->setPosition(at - Vec3{0, 100, 0});
}

// Progress from the previous level's threshold to the current one; level 0 counts from zero. With
// thresholds 10 and 30, a score of 15 at level 1 gives (15 - 10) / (30 - 10) = 0.25.
float DelikTextTakip::SliderYuzde() const {
    const auto& t = delikLevelPuanEsikler;
    int l = delikAktifLevel;
    if (l < 1) return t.empty() || t[0] == 0 ? 0.0f : toplamPuan / static_cast<float>(t[0]);
    if (l >= static_cast<int>(t.size())) return 0;
    int fark = t[static_cast<size_t>(l)] - t[static_cast<size_t>(l - 1)];
    if (fark == 0) return 0;  // equal thresholds: no span to show progress in
    return (toplamPuan - static_cast<float>(t[static_cast<size_t>(l - 1)])) / static_cast<float>(fark);
}

// The end divides by the same factor instead of restoring a saved scale, so a level gained
// meanwhile survives: 1 grows to 1.2, a level-up makes it 1.44, and the end returns it to 1.2. A
// camera move cut short here resumes after the scaling, toward the updated view.
void DelikTextTakip::Buyut(bool genislet) {
    if (genislet) {
        hedefScale = hedefScale * kBuyumeCarpani;
        hedefFieldOfView += kGorusAcisiArtisi;
    } else {
        hedefScale = hedefScale / kBuyumeCarpani;
        hedefFieldOfView -= kGorusAcisiArtisi;
    }
    aktifDurum = Durum::DelikBuyuyor;
    EffectPlaywithPitch(0, 1.0f);
}

void DelikTextTakip::DelikGenislet(Ref<SceneObject> go) {
    Text* hak = nullptr;
    int count = 0;
    if (!ButonSliderGeriSayim::HakVarMi(go.get(), log(), "DelikTextTakip", hak, count)) return;
    Buyut(true);
    Schedule(&DelikTextTakip::DelikDaralt, kGenisletmeSuresi);
    hak->text = std::to_string(count - 1);
}

void DelikTextTakip::DelikDaralt() { Buyut(false); }

void DelikTextTakip::EffectPlaywithPitch(int index, float pitch) {
    float now = static_cast<float>(time().time());
    // sonSesZamani starts at -1, so with the default gap of 0.05 a sound at time 0 still plays. It
    // is updated only when a clip really plays, so a failed call does not hold back the next one.
    if (now - sonSesZamani < minimumSesAraligi) return;
    AudioSource* source = sesEfektAudio.get();
    if (!source || index < 0 || index >= static_cast<int>(clipler.size()) || !clipler[static_cast<size_t>(index)]) {
        log().Error("DelikTextTakip: ses kaynağı ya da klip " + std::to_string(index) + " yok");
        return;
    }
    sonSesZamani = now;
    source->setPitch(pitch);
    source->PlayOneShot(clipler[static_cast<size_t>(index)]);
}
