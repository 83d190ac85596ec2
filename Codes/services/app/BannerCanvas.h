// The banner canvas (tag "bannerCanvas"), one per run; the house banner uses its slots.
#pragma once
#include "engine/core/Component.h"

class BannerCanvas : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "BannerCanvas";
    const char* TypeName() const override { return kTypeName; }
    void OnCreate() override;
};
