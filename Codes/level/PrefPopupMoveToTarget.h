// A swallowed object's picture flying to its target card on the screen overlay; on arrival the
// card's count drops by one, and a card at zero goes together with its compass arrow.
// Moves in screen pixels (world units under an overlay canvas); a removed card makes it vanish.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class PrefPopupMoveToTarget : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "PrefPopupMoveToTarget";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;

    void OnStart() override;
    void OnUpdate() override;

    float moveSpeed = 1000;
    float destroyDistance = 10;
    engine::Ref<engine::SceneObject> targetObj;

    engine::Ref<engine::SceneObject> GetPusulaOklarEmptyObj() const { return pusulaOklarEmptyObj; }

private:
    void Vardi();

    engine::Ref<engine::SceneObject> pusulaOklarEmptyObj;
};
