// The layout tool's values (Ayarlar = settings): the template, the ring, grid and pyramid sizes
// and the shape. DaireselDizici builds from them; its designer overlay reads and steps them here,
// so the overlay does not depend on the tool that opens it.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

enum class SekilTuru { Daire = 0, Kup = 1, Piramit = 2, Koni = 3, IciBosPiramit = 4, UcgenPiramit = 5 };

const char* SekilTuruName(SekilTuru s);

class DaireselDiziciAyarlari : public engine::Behaviour {
public:
    engine::Ref<engine::SceneObject> pref;
    float aciAraligi = 20;
    float yaricap = 3;
    int kareSatir = 5;
    int kareSutun = 5;
    float kareAralik = 2;
    int kupGenislik = 3;
    int kupYukseklik = 3;
    int kupDerinlik = 3;
    float kupXAralik = 2;
    float kupYAralik = 2;
    float kupZAralik = 2;
    SekilTuru aktifSekil = SekilTuru::Daire;
};
