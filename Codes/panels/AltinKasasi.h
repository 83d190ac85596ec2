// The player's coin purse: a balance kept under "altin" in the preference store, shown in the
// menu as "Altın: N". The coins panel's advert button asks through the rewarded path (its
// advert marker makes it ask); each watched advert pays odulMiktari once, through OdulEkle, and
// shows the marker again so the next press asks for a new advert.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Graphic.h"

class AltinKasasi : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "AltinKasasi";
    static constexpr const char* kAltinAnahtari = "altin";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;
    void Bindings(engine::BindingVisitor& v) override;
    void OnStart() override;

    void OdulEkle();
    int Bakiye();

    engine::Ref<engine::Text> altinYazisi;            // the menu's balance label
    engine::Ref<engine::SceneObject> odulluButonObj;  // the advert button, its marker last
    int odulMiktari = 100;

private:
    void Goster();
};
