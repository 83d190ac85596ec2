// Photo capture: renders the photo camera off-screen at the screen's size, encodes it as PNG and
// writes it under "screenshots/" in the persistent data folder. Limits: needs a ready renderer
// (a world without one logs and saves nothing); one photo per call, no resampling.
#pragma once
#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/render/Camera.h"

class HiResScreenShots2 : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "HiResScreenShots2";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;
    void Bindings(engine::BindingVisitor& b) override;

    engine::Ref<engine::Camera> fotoCamera;
    std::string kayitliDosyaAdi;    // preset name of the next photo, without extension
    std::string polaroidDosyaYolu;  // full path of the last photo

    void KameradanGoruntuKaydet3();
    void TakeHiResShot() { KameradanGoruntuKaydet3(); }
    void SetKayitliDosyaAdi(const std::string& ad) { kayitliDosyaAdi = ad; }
    // Full path of the next photo; creates the folder.
    std::string ScreenShotName(int32_t index);
    // Renders, encodes and writes one photo; false (logged) when nothing was written.
    bool CaptureObject(const std::string& savePath);

    const std::string& LastFileName() const { return dosyaAdi; }

private:
    std::string dosyaAdi;  // file name of the last photo, without extension
};
