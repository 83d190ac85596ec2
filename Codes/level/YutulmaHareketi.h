// Removal of a swallowed object: on its first frame it schedules DestroyEt, which removes the
// object, or its parent with it when the object is the parent's only child (the last of a group).
#pragma once
#include "engine/core/Component.h"

class YutulmaHareketi : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "YutulmaHareketi";
    const char* TypeName() const override { return kTypeName; }

    void OnStart() override;
    void DestroyEt();
};
