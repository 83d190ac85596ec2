// Event invocation and reference resolution for scene-set fields: an event calls its bound
// operations on live targets (a missing target or operation gets a warning and is skipped),
// then its code listeners, walking copies so a call-back may rebind the event.
#include "engine/core/Fields.h"

#include <map>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace engine {

Object* detail::ResolveComponent(SceneObject* target, const std::function<bool(Object*)>& accepts) {
    if (!target) return nullptr;
    if (accepts(target)) return target;
    for (auto& c : target->components())
        if (!c->destroyRequested() && accepts(c.get())) return c.get();
    return nullptr;
}

namespace {
class Collector final : public BindingVisitor {
public:
    std::map<std::string, Call> calls;
    void Operation(const char* name, Call call) override { calls[name] = std::move(call); }
};
}  // namespace

void Event::Invoke(World& world) const {
    // Entries and listeners may change the event (a panel rebinding its buttons): walk copies.
    auto entries = this->entries;
    auto listeners = this->listeners;
    for (const Entry& e : entries) {
        Object* target = e.target.get();
        if (!target) {
            world.log().Warning("event entry '" + e.method + "' has no target (missing or destroyed)");
            continue;
        }
        if (auto* so = dynamic_cast<SceneObject*>(target)) {
            if (e.method == "SetActive") {
                world.Guard(so, "event SetActive", [&] { so->SetActive(e.arg.b || e.arg.i != 0); });
            } else {
                world.log().Warning("event: scene objects only offer SetActive, not '" + e.method + "'");
            }
            continue;
        }
        auto* comp = dynamic_cast<Component*>(target);
        if (!comp) continue;
        if (e.method == "enabled") {
            world.Guard(comp, "event enabled", [&] { comp->setEnabled(e.arg.b || e.arg.i != 0); });
            continue;
        }
        Collector col;
        comp->Bindings(col);
        auto it = col.calls.find(e.method);
        if (it == col.calls.end()) {
            world.log().Warning(std::string("event: ") + comp->TypeName() + " offers no operation '" + e.method + "'");
            continue;
        }
        world.Guard(comp, e.method.c_str(), [&] { it->second(*comp, e.arg); });
    }
    for (auto& f : listeners) world.Guard(nullptr, "event listener", [&] { f(); });
}

}  // namespace engine
