// On-activation event.
#include "AcilincaCagir.h"

#include "engine/core/World.h"

// Invoke runs again on each re-activation, with this object's world passed along.
void AcilincaCagir::OnEnable() { acilinca.Invoke(world()); }
