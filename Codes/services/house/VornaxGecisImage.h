// The house image interstitial's view: every frame it fits the advert (9:16 unless told) to the
// screen, filling the height on wider screens and the width on narrower ones, and sizes its
// first two children (the close control, square, and the advert marker, twice as wide as tall).
#pragma once
#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"

class VornaxGecisImage : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "VornaxGecisImage";
    const char* TypeName() const override { return kTypeName; }
    void OnUpdate() override;

    // Sizes rect to the advert's ratio r on a W x H screen; true when the screen is wider than
    // the advert (r < W / H). Shared with the video view.
    static bool FitToScreen(engine::RectTransform* rect, float W, float H, float r);

private:
    float reklamCozunurlukOran = 0.5625f;  // advert width / height
};
