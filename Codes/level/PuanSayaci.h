// The level score as the hole's swallow volume (DelikTrigger) keeps it and the hole's level
// (DelikTextTakip) follows it: the follower reads this base, so it does not depend on the
// swallowing behaviour that itself reads the hole's level.
#pragma once
#include "engine/core/Component.h"

class PuanSayaci : public engine::Behaviour {
public:
    float toplamPuan = 0;  // the level score
};
