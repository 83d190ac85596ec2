// The menu's photo album: shows the newest photos found under "/screenshots/" in the persistent
// data folder on a fixed set of raw-image slots (each showing the centred part of the photo with
// the slot's shape), the count on
// a label, and an empty-state object when there are none. Looks again while it is shown.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/Files.h"
#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"

class FotoGalerisi : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "FotoGalerisi";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;
    void Bindings(engine::BindingVisitor& v) override;

    void OnEnable() override;
    void OnUpdate() override;

    // Reads the folder again and fills the slots.
    void Yenile();

    std::string fotoKlasoru = "/screenshots/";
    std::vector<engine::Ref<engine::RawImage>> kareler;
    engine::Ref<engine::SceneObject> bosDurumObj;
    engine::Ref<engine::Text> sayiTxt;
    float yenilemeAraligi = 1.0f;  // real seconds between looks while shown

    int gosterilenFotoSayisi() const { return gosterilen; }

private:
    struct Foto {
        std::string ad;
        int64_t degisim = 0;
        std::shared_ptr<engine::Texture> doku;
    };
    std::shared_ptr<engine::Texture> Doku(const std::string& ad, int64_t degisim);
    std::vector<engine::FileEntry> Fotolar() const;
    static std::string Imza(const std::vector<engine::FileEntry>& fotolar);

    std::map<std::string, Foto> onbellek;  // decoded photos by file name
    std::string sonImza;
    double sonBakis = -1;
    int gosterilen = 0;
};
