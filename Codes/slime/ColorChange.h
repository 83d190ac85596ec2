// Body colour choice: six fixed colours on the body's material, the index kept under "CarRenk".
#pragma once
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class ColorChange : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "ColorChange";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override { v("govde", govde); }
    void Bindings(engine::BindingVisitor& b) override;

    // The colour table, index = stored value.
    static constexpr int kRenkSayisi = 6;
    static engine::Color Renk(int index);

    void RenkDegistirBlack() { Sec(0); }
    void RenkDegistirGreen() { Sec(1); }
    void RenkDegistirYellow() { Sec(2); }
    void RenkDegistirRed() { Sec(3); }
    void RenkDegistirPink() { Sec(4); }
    void RenkDegistirWhite() { Sec(5); }

    engine::Ref<engine::SceneObject> govde;

private:
    void Sec(int index);
};
