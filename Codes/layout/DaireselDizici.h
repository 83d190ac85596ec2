// Level designers' layout tool: fills its own object with copies of a template laid out as a ring,
// box grid, stepped pyramid, hollow stepped pyramid, stepped cone or triangular pyramid, and
// rebuilds whenever a layout value changes. Limits: every rebuild replaces all children (not only
// the ones it made), and one build refuses more than kMaxCopies copies.
#pragma once
#include <cstdint>
#include <string>

#include "Codes/layout/DaireselDiziciAyarlari.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class DaireselDizici : public DaireselDiziciAyarlari {
public:
    static constexpr const char* kTypeName = "DaireselDizici";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;

    void OnStart() override;
    void OnUpdate() override;

    // A typo such as a 0.000001 degree step would otherwise ask for hundreds of millions of
    // copies and take the designer's session down with it.
    static constexpr int64_t kMaxCopies = 1000000;

private:
    friend struct DaireselDiziciProbe;  // lets tests reach the square grid no key selects

    void DaireOlustur();
    void KareOlustur();
    void KupOlustur();
    void PiramitOlustur();
    void IciBosPiramitOlustur();
    void UcgenPiramitOlustur();
    void KoniOlustur();
    void Temizle();
    bool DegisiklikVarMi() const;
    void DegerleriKaydet();

    void SekliOlustur(SekilTuru s);
    // Both pyramids; the hollow one keeps only the rim cells of each layer.
    void PiramitKatlari(bool sadeceKenar);
    // Copy count a shape would make, stopping once past the limit.
    int64_t KopyaSayisi(SekilTuru s) const;
    int64_t KareKopyaSayisi() const;
    bool Hazir(int64_t kopyaSayisi);
    void Kopya(engine::Vec3 localPosition, bool merkezeBak);

    float _prevAciAraligi = 0;
    float _prevYaricap = 0;
    float _prevKupXAralik = 0;
    float _prevKupYAralik = 0;
    float _prevKupZAralik = 0;
    int _prevKupGenislik = 0;
    int _prevKupDerinlik = 0;
    int _prevKupYukseklik = 0;
    SekilTuru _prevSekil = SekilTuru::Daire;

    engine::Quat sablonDonus_;  // the template's world rotation, read at the start of each build
    std::string sonUyari_;      // the last problem logged, so it is logged once
};
