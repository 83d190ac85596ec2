// The telemetry sender on the application object: stamps the run's record, serialises it to
// compact JSON, enciphers and Base64-encodes it and posts it to the statistics endpoint.
// Fire-and-forget: the answer is only logged; nothing is retried, queued or batched.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

class VeriGonderme : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "VeriGonderme";
    const char* TypeName() const override { return kTypeName; }

    // The telemetry record: 32 texts whose declaration order is the wire order of the keys.
    struct KullaniciVeri {
        std::string ulke;
        std::string tarih;
        std::string zaman_dilimi;
        std::string cihaz_kimligi;
        std::string uygulama_versiyonu;
        std::string paket_adi;
        std::string ilk_giris;
        std::string install;
        std::string level;
        std::string test_cihazi;
        std::string isletim_sistemi;
        std::string android_versiyonu;
        std::string reklam_yuzdesi;
        std::string reklam_suresi;
        std::string uygulama_saniyesi;
        std::string unity_editor;
        std::string dil;
        std::string ip;
        std::string oturum;
        std::string olay;
        std::string sehir;
        std::string bolge;
        std::string screen_width;
        std::string screen_height;
        std::string reklam_firmalari;
        std::string uygulama_adi;
        std::string toplam_oynama_suresi;
        std::string ilk_versiyon;
        std::string gun;
        std::string cihaz_tarih;
        std::string onceki_giris_tarihi;
        std::string toplam_gunluk_oynama_suresi;

        template <class V> void Fields(V& v) {
            v("ulke", ulke);
            v("tarih", tarih);
            v("zaman_dilimi", zaman_dilimi);
            v("cihaz_kimligi", cihaz_kimligi);
            v("uygulama_versiyonu", uygulama_versiyonu);
            v("paket_adi", paket_adi);
            v("ilk_giris", ilk_giris);
            v("install", install);
            v("level", level);
            v("test_cihazi", test_cihazi);
            v("isletim_sistemi", isletim_sistemi);
            v("android_versiyonu", android_versiyonu);
            v("reklam_yuzdesi", reklam_yuzdesi);
            v("reklam_suresi", reklam_suresi);
            v("uygulama_saniyesi", uygulama_saniyesi);
            v("unity_editor", unity_editor);
            v("dil", dil);
            v("ip", ip);
            v("oturum", oturum);
            v("olay", olay);
            v("sehir", sehir);
            v("bolge", bolge);
            v("screen_width", screen_width);
            v("screen_height", screen_height);
            v("reklam_firmalari", reklam_firmalari);
            v("uygulama_adi", uygulama_adi);
            v("toplam_oynama_suresi", toplam_oynama_suresi);
            v("ilk_versiyon", ilk_versiyon);
            v("gun", gun);
            v("cihaz_tarih", cihaz_tarih);
            v("onceki_giris_tarihi", onceki_giris_tarihi);
            v("toplam_gunluk_oynama_suresi", toplam_gunluk_oynama_suresi);
        }
    };

    // Blocks all sending; the record is still stamped and its one-shot fields still spent.
    bool veriGondermeEngelle = false;

    void Fields(engine::FieldVisitor& v) override { v("veriGondermeEngelle", veriGondermeEngelle); }
    void OnCreate() override;

    // Stamps cihaz_tarih, sends the record as it is now (unless blocked), then empties olay and
    // ilk_giris. When the send cannot even start, one line is logged and both stay set.
    void VeriGonder(KullaniciVeri& kullaniciVeri);
    // Serialises, enciphers and posts inside the starting call; then waits for the answer and
    // logs it. The record is read only before the first wait.
    engine::Routine Gonder(const KullaniciVeri& kullaniciVeri);

    // Byte-wise addition of the cycling key over the UTF-8 bytes, then standard Base64.
    static std::string Encrypt(const std::string& input, const std::string& key);
    // Seconds since 1970-01-01 UTC.
    static int64_t GetUnixTimestamp();

private:
    std::string apiURL;
    std::string cipherKey_;                      // never logged
    std::optional<std::string> baslatmaHatasi_;  // why the last Gonder could not start
    std::string json_;                           // serialising buffer, kept between events
    std::shared_ptr<const std::vector<std::pair<std::string, std::string>>> basliklar_;  // request headers
};
