// Win trigger of the card row.
#include "Codes/level/ContentKartlarEmty.h"

#include "engine/core/World.h"

void ContentKartlarEmty::OnUpdate() {
    if (object().children().empty() && winPanelObj && !winPanelObj->activeSelf()) winPanelObj->SetActive(true);
}
