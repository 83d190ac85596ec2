// Progress of the opening cover's bar on the unscaled clock (an advert may stop game time).
#include "Codes/MyLibs/AdsLibs/AcilisYuklemeCubugu.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Graphic.h"

ENGINE_REGISTER_COMPONENT(AcilisYuklemeCubugu);

void AcilisYuklemeCubugu::Fields(engine::FieldVisitor& v) {
    v("dolguImg", dolguImg);
    v("sure", sure);
}

void AcilisYuklemeCubugu::OnStart() {
    baslangic = time().unscaledTime();
    if (dolguImg) dolguImg->fillAmount = 0;
}

void AcilisYuklemeCubugu::OnUpdate() {
    if (!dolguImg) return;
    const double gecen = time().unscaledTime() - baslangic;
    dolguImg->fillAmount = sure > 0 ? static_cast<float>(std::clamp(gecen / sure, 0.0, 1.0)) : 1.0f;
}
