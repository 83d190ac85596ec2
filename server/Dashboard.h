// The events dashboard of the stand-in: GET /dashboard (one page), the charting library it uses
// served from Debian's libjs-chart.js (no outside address), and its JSON API over the event store
// (/api/events, /api/counts). Loopback callers only, like the admin paths. Read-only.
#pragma once
#include "server/Handlers.h"

namespace services {

// Where Debian's libjs-chart.js puts the library.
inline constexpr const char* kChartLibraryPath = "/usr/share/javascript/chart.js/chart.min.js";

void HandleDashboardPage(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res);
void HandleChartLibrary(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res);
// Every API path also takes &device= (one device id only).
// ?since=&until=&name=&limit=1..1000&format=json|csv|lines: the newest events of the view; csv and
// lines (JSON Lines) are the `events` command's own output forms.
void HandleApiEvents(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res);
// ?since=&until=&name=: {"total", "perMinute": [[minute, n]...], "byName": [[olay, n]...],
// "devices": [{device, events, sessions, days, first, last}...]}.
void HandleApiCounts(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res);
// ?since=&until=&name=&device=&limit=1..1000 (runs, 100 unless given): the start-up funnel per run.
void HandleApiFunnel(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res);
// ?since=&until=&name=&device=: advert fill and show counts per network and format.
void HandleApiAdverts(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res);

}  // namespace services
