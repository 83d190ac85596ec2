// The application manager on the object tagged "appObj", alive for the whole run. This unit
// holds the run's telemetry record and its entry SunucuyaVeriGonder; start-up bookkeeping,
// configuration, dispatch and geolocation join it as the rest of the class is built.
#pragma once
#include <string>

#include "Codes/MyLibs/AdsLibs/VeriGonderme.h"
#include "engine/core/Component.h"

class AppManager : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "AppManager";
    const char* TypeName() const override { return kTypeName; }

    // ---- session accounting
    float uygulamasaniyesi = 0;  // seconds of this run (scene value)

    // ---- telemetry: set at creation
    engine::Ref<VeriGonderme> veriGonderme;  // the sender on the same object
    VeriGonderme::KullaniciVeri kullaniciVeri;  // the one record of the run

    void Fields(engine::FieldVisitor& v) override { v("uygulamasaniyesi", uygulamasaniyesi); }
    void Bindings(engine::BindingVisitor& b) override {
        b("SunucuyaVeriGonder", &AppManager::SunucuyaVeriGonder);
    }
    void OnCreate() override;

    // Sends one telemetry event named olay; the empty name keeps the olay already in the record.
    void SunucuyaVeriGonder(const std::string& olay);

private:
    float toplamOynamaSuresi = 0;        // total play seconds, persisted
    float toplamGunlukOynamaSuresi = 0;  // the second play-time total, persisted
};
