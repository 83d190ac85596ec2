// The telemetry sender: record to compact JSON, cipher and Base64 (shared with the stand-in in
// wire/), POST with a JSON content type, the answer logged. Endpoint and key come from settings.
#include "Codes/services/telemetry/VeriGonderme.h"

#include <chrono>
#include <stdexcept>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/json/JsonRecord.h"
#include "engine/platform/Http.h"
#include "engine/platform/Settings.h"
#include "wire/Wire.h"

namespace {

constexpr size_t kKeyLength = 32;
// An answer is logged for the developer; a misbehaving server must not flood the log.
constexpr size_t kMostAnswerBytesLogged = 1024;

std::string ForLog(const std::string& answer) {
    if (answer.size() <= kMostAnswerBytesLogged) return answer;
    size_t cut = kMostAnswerBytesLogged;
    while (cut > 0 && (static_cast<unsigned char>(answer[cut]) & 0xC0) == 0x80) --cut;  // whole letters
    return answer.substr(0, cut) + "... (" + std::to_string(answer.size()) + " bytes)";
}

}  // namespace

void VeriGonderme::OnCreate() {
    const engine::Settings& settings = world().settings();
    std::string base = settings.GetString("statsUrl");
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) log().Warning("VeriGonderme: the statsUrl setting is empty; events will fail");
    apiURL = base + "/stat.php";
    cipherKey_ = settings.GetString("cipherKey");
    basliklar_ = std::make_shared<const engine::HttpHeaders>(engine::HttpHeaders{{"Content-Type", "application/json"}});
    if (cipherKey_.size() != kKeyLength)
        log().Warning("VeriGonderme: the cipherKey setting is not " + std::to_string(kKeyLength) +
                      " characters long; the statistics server will not read the events");
}

void VeriGonderme::VeriGonder(KullaniciVeri& kullaniciVeri) {
    try {
        kullaniciVeri.cihaz_tarih = std::to_string(GetUnixTimestamp());
        if (!veriGondermeEngelle) {
            // A routine cannot start on an inactive object; say so here rather than send nothing.
            if (!object().activeInHierarchy()) throw std::runtime_error("the sender's object is inactive");
            baslatmaHatasi_.reset();
            StartRoutine(Gonder(kullaniciVeri));
            if (baslatmaHatasi_) throw std::runtime_error(*baslatmaHatasi_);
        }
        kullaniciVeri.olay.clear();
        kullaniciVeri.ilk_giris.clear();
    } catch (const std::exception& e) { log().Warning(std::string("Sunucu isteği başarısız: ") + e.what()); }
}

engine::Routine VeriGonderme::Gonder(const KullaniciVeri& kullaniciVeri) {
    std::shared_ptr<engine::HttpRequest> istek;
    try {
        engine::WriteCompactJson(kullaniciVeri, json_);
        istek = world().http().Post(apiURL, wire::Encrypt(json_, cipherKey_), basliklar_);
    } catch (const std::exception& e) { baslatmaHatasi_ = e.what(); }
    if (!istek) co_return;
    // The frame holds istek until the routine ends, so the wait can keep a plain pointer (and
    // its std::function needs no allocation).
    co_await engine::WaitUntil{[r = istek.get()] { return r->Done(); }};
    const engine::HttpResult& sonuc = istek->Result();
    if (sonuc.Ok()) log().Info("Sunucu cevabı: " + ForLog(sonuc.body));
    else log().Warning("Veri gönderme hatası: " + sonuc.error);
}

std::string VeriGonderme::Encrypt(const std::string& input, const std::string& key) {
    return wire::Encrypt(input, key);
}

int64_t VeriGonderme::GetUnixTimestamp() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}
