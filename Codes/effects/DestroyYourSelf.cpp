/*
 * Destroys the whole object, not just this behaviour, when OnEnable's timer fires.
 */
#include "Codes/effects/DestroyYourSelf.h"

#include "engine/core/World.h"

void DestroyYourSelf::KendiniYokEt() { world().Destroy(&object()); }
