// The video-advert canvas (tag "videoAdsCanvas"), one per run; the house video interstitial
// plays on it.
#pragma once
#include "engine/core/Component.h"

class VideoAdsCanvas : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "VideoAdsCanvas";
    const char* TypeName() const override { return kTypeName; }
    void OnCreate() override;
};
