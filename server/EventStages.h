// What the dashboard reads out of the game's event names: the start-up funnel of each run and the
// advert fill and show counts per network and format. The event names are the game's own texts,
// kept in two tables in EventStages.cpp; a name the tables do not know counts nowhere.
#pragma once
#include <nlohmann/json.hpp>

#include "server/EventStore.h"

namespace services {

// {"stages": [{key, label, events: [text, ...]}...], "reached": [runs per stage...],
//  "runs": [{device, run, events, first, last, stages: [seconds after the run's first event, or null]}...]}
// for at most q.limit runs, the most recently heard first.
nlohmann::ordered_json StartupFunnel(const EventStore& store, const EventQuery& q);

// {"columns": [...], "rows": [{network, format, filled, failed, shown, notShown, clicked}...]}, one row
// per network and format the game reports, in a fixed order.
nlohmann::ordered_json AdvertCounts(const EventStore& store, const EventQuery& q);

// The vocabulary's key of a received event name ("WinPanelOpened"; "Location" for the nameless
// event the geolocation lookup sends), or null for a name the game does not send.
nlohmann::ordered_json EventKeyOf(const std::string& olay);

}  // namespace services
