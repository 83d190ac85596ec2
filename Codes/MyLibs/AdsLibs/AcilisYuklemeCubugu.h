// The loading cover's progress bar: fills a filled image over the start-up time on the real
// clock, so the player sees the opening move on while the advert start-up runs. Purely visual.
#pragma once
#include "engine/core/Component.h"

namespace engine {
class UIImage;
}

class AcilisYuklemeCubugu : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "AcilisYuklemeCubugu";
    const char* TypeName() const override { return kTypeName; }

    engine::Ref<engine::UIImage> dolguImg;  // the bar's fill (an image of the filled type)
    float sure = 15;                        // seconds from empty to full

    void Fields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnUpdate() override;

private:
    double baslangic = 0;
};
