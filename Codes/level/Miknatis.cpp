// Magnet power-up. The operations are called on an inactive object (the magnet is off until
// used); scheduled operations still run there.
#include "Codes/level/Miknatis.h"

#include "engine/core/World.h"

#include "Codes/level/ButonSliderGeriSayim.h"
#include "Codes/level/HoleyiTakipEt.h"
#include "engine/physics/Collider.h"

using namespace engine;

void Miknatis::Bindings(BindingVisitor& v) {
    v("MiknatisAc", &Miknatis::MiknatisAc);
    v("MiknatisKapat", &Miknatis::MiknatisKapat);
}

void Miknatis::MiknatisAc(Ref<SceneObject> go) {
    Text* hakText = nullptr;
    int hak = 0;
    if (!ButonSliderGeriSayim::HakVarMi(go.get(), log(), "MiknatisAc", hakText, hak)) return;
    object().SetActive(true);
    Schedule(&Miknatis::MiknatisKapat, 15);
    hakText->text = std::to_string(hak - 1);
}

void Miknatis::MiknatisKapat() { object().SetActive(false); }

void Miknatis::OnTriggerEnter(Collider& other) {
    SceneObject& o = other.object();
    if (!o.CompareTag("yutulacakObj")) return;
    if (o.GetComponent<HoleyiTakipEt>()) return;
    o.AddComponent<HoleyiTakipEt>();
}
