// Turns the level score into hole levels: past each threshold the hole's body grows by 1.2, the
// hole moves 15 % faster and then the camera widens by 6 degrees, animated one after the other
// by the state machine Durum. Writes the "Size N" label and the progress slider under the hole
// every frame, and runs the 10-second grow power-up. Sits on the hole's body (the scaled object).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"

class PuanSayaci;
namespace engine {
class Slider;
class Text;
}  // namespace engine

class DelikTextTakip : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "DelikTextTakip";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;
    void Bindings(engine::BindingVisitor& v) override;

    enum class Durum : int { Bekle = 0, DelikBuyuyor = 1, KameraAciyor = 2 };

    void OnStart() override;
    void OnUpdate() override;

    void DelikGenislet(engine::Ref<engine::SceneObject> go);
    void DelikDaralt();
    float SliderYuzde() const;
    void EffectPlaywithPitch(int index, float pitch);

    engine::Ref<engine::Transform> delikTransform;
    engine::Ref<engine::Camera> mainCamera;
    engine::Ref<engine::SceneObject> textPrefab;
    engine::Ref<engine::SceneObject> sliderPrefab;
    engine::Ref<engine::SceneObject> gamePanel;
    std::vector<int> delikLevelPuanEsikler;
    int delikAktifLevel = 0;
    int aktifPuanEsik = 0;
    engine::Ref<engine::SceneObject> delikTriggerObj;
    float fieldOfViewDegisimHizi = 3;
    float scaleDegisimHizi = 10;
    engine::Ref<engine::AudioSource> sesEfektAudio;
    std::vector<std::shared_ptr<engine::AudioClip>> clipler;
    float minimumSesAraligi = 0.05f;

    Durum GetAktifDurum() const { return aktifDurum; }
    float GetToplamPuan() const { return toplamPuan; }
    engine::Vec3 GetHedefScale() const { return hedefScale; }
    float GetHedefFieldOfView() const { return hedefFieldOfView; }
    engine::Ref<engine::SceneObject> GetTextObj() const { return textObj; }
    engine::Ref<engine::SceneObject> GetSliderObj() const { return sliderObj; }

private:
    // Threshold of a level, or 0 (logged once) when the scene's list does not reach it.
    int Esik(int level);
    // The power-up's growth (true) or its end (false): target scale and view, then animate.
    void Buyut(bool genislet);
    void EtiketVeSlider();

    float sonSesZamani = -1;
    Durum aktifDurum = Durum::Bekle;
    float toplamPuan = 0;
    engine::Vec3 hedefScale{1, 1, 1};
    float hedefFieldOfView = 0;
    float baslangicDelikScaleZ = 1;
    float baslangicFieldOfView = 60;
    float offsetOran = 1;
    float kameraOran = 1;
    engine::Ref<engine::SceneObject> textObj;
    engine::Ref<engine::SceneObject> sliderObj;
    engine::Ref<engine::RectTransform> textRect;
    engine::Ref<engine::RectTransform> sliderRect;
    bool esikHatasiYazildi = false;
    // Components of other objects read every frame.
    engine::ComponentLookup<PuanSayaci> triggerBileseni;
    engine::ComponentLookup<engine::Text> etiketBileseni;
    engine::ComponentLookup<engine::Slider> sliderBileseni;
    // "Size N" of the level last shown, made again only when the level changes.
    std::string etiketYazisi;
    int etiketLevel = -1;
};
