// Makes the raw image on its object a square as tall as the canvas (the canvas rectangle's
// height in canvas units), once, on its first frame. Without the canvas or the raw image it
// only logs.
#pragma once
#include "engine/core/Component.h"
#include "engine/ui/Canvas.h"

class SquareRawImage : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "SquareRawImage";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override { v("canvas", canvas); }

    void OnStart() override;

    engine::Ref<engine::Canvas> canvas;
};
