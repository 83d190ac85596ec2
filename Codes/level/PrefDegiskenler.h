// Per-object data of a swallowable object: its points (also its score popup's index), the lowest
// hole level that can swallow it, and its picture. Plain data set in the scene; no call-backs.
#pragma once
#include <memory>

#include "engine/core/Component.h"
#include "engine/render/Texture.h"

class PrefDegiskenler : public engine::Component {
public:
    static constexpr const char* kTypeName = "PrefDegiskenler";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;

    int puanIndex = 0;
    int yenilecegiDelikLevel = 0;
    std::shared_ptr<engine::Texture> yutulanObjeTexture;
};
