// Scene fields of a swallowable object's data.
#include "Codes/level/PrefDegiskenler.h"

#include "engine/core/World.h"

void PrefDegiskenler::Fields(engine::FieldVisitor& v) {
    v("puanIndex", puanIndex);
    v("yenilecegiDelikLevel", yenilecegiDelikLevel);
    v("yutulanObjeTexture", yutulanObjeTexture);
}
