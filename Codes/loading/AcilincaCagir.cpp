// On-activation event.
#include "Codes/loading/AcilincaCagir.h"

#include "engine/core/World.h"

// Fires on every activation, so bound operations must tolerate being repeated.
void AcilincaCagir::OnEnable() { acilinca.Invoke(world()); }
