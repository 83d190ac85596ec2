// Unlock flag of a rewarded button: remembers under the MD5 of the button's name that it was
// unlocked (so its advert badge stays hidden on later launches) and fires the button's action.
// Limits: buttons with the same name share one flag.
#pragma once
#include <string>

#include "engine/core/Component.h"

class Degiskenler : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "Degiskenler";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override { v("myEvent", myEvent); }
    void Bindings(engine::BindingVisitor& b) override { b("InvokeMyFunction", &Degiskenler::InvokeMyFunction); }
    void OnStart() override;

    // Stores the unlock and fires myEvent.
    void InvokeMyFunction();

    engine::Event myEvent;  // the button's own action

private:
    std::string objectNameMd5;  // preference key of this button
};
