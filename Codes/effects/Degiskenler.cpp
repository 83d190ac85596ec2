// The unlock flag is an int preference (1: unlocked) keyed by the lower-case hexadecimal MD5 of
// the button object's name; it is flushed at once so an unlock bought with an advert survives a
// crash right after it.
#include "Codes/effects/Degiskenler.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/platform/Prefs.h"
#include "wire/Wire.h"

void Degiskenler::OnStart() {
    objectNameMd5 = wire::Md5Hex(object().name());
    if (world().prefs().GetInt(objectNameMd5) != 1) return;
    const auto& children = object().children();
    if (children.size() > 2 && children[2]->CompareTag("odulluImg")) children[2]->SetActive(false);
}

void Degiskenler::InvokeMyFunction() {
    if (objectNameMd5.empty()) objectNameMd5 = wire::Md5Hex(object().name());
    world().prefs().SetInt(objectNameMd5, 1);
    world().prefs().Flush();
    myEvent.Invoke(world());
}
