// Typed events to named ones. Without a sender on the object the event is logged and dropped.
#include "Codes/services/telemetry/Telemetry.h"

#include "engine/core/SceneObject.h"
#include "engine/platform/Logger.h"

void Telemetry::Send(wire::Event olay) { SendName(wire::EventText(olay)); }

void Telemetry::Send(wire::Event olay, std::string_view detail) { SendName(wire::EventText(olay, detail)); }

void Telemetry::SendName(const std::string& name) {
    if (TelemetrySink* sink = GetComponent<TelemetrySink>()) sink->SunucuyaVeriGonder(name);
    else log().Warning("Telemetry: no AppManager beside it; event not sent: " + name);
}
