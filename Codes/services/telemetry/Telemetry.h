// The telemetry component on the application object: behaviours hand it typed events, it builds
// each event's name from the wire's vocabulary and passes it to the run's sender (the
// application manager, which stamps the record and has VeriGonderme post it).
#pragma once
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "wire/Events.h"

// Where a named event goes: implemented by the application manager (AppManager.SunucuyaVeriGonder).
class TelemetrySink {
public:
    virtual void SunucuyaVeriGonder(const std::string& olay) = 0;

protected:
    ~TelemetrySink() = default;
};

class Telemetry : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "Telemetry";
    const char* TypeName() const override { return kTypeName; }

    void Send(wire::Event olay);
    // An event of the prefix form: its text, then detail.
    void Send(wire::Event olay, std::string_view detail);

private:
    void SendName(const std::string& name);
};
