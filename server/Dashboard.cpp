// Dashboard page and API. Parameters are checked before any query and reach SQLite only as
// bound values; page sizes are capped. The page polls the API every few seconds.
#include "server/Dashboard.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "server/EventStages.h"
#include "server/EventStore.h"
#include "server/Text.h"

namespace services {

namespace {

// Serves a page that shows recorded events, together with the JSON, CSV and line-by-line answers
// it is built from. The four API handlers begin with ViewOf, which turns the request's parameters
// into an EventQuery; when it returns nothing, the 400 is already in the response and the handler
// must simply return. Otherwise the query goes to the store, or through the funnel and advert
// helpers, and the result is written out with Dump. The script in kPage reads these answers by key
// and by position, so a change to their shape has to be made on both sides. Nothing is kept
// between requests.
constexpr size_t kMaxNameFilter = 200;
// Largest limit a client may ask for, and the one the counts always use. The page's export links
// ask for exactly this number, so lowering it alone would turn them into 400 answers.
constexpr long long kMaxPage = 1000;

// The view asked for, or nullopt after answering 400.
std::optional<EventQuery> ViewOf(const httplib::Request& req, httplib::Response& res) {
    // Parameters that are absent leave the defaults of EventQuery in place.
    EventQuery q;
    // Both bounds take the same path and are optional on their own; the first one that cannot be
    // parsed ends the request, and its name opens the error text.
    for (const char* bound : {"since", "until"}) {
        if (!req.has_param(bound)) continue;
        auto t = ParseTimeArgument(req.get_param_value(bound));
        if (!t) {
            Answer(res, 400, std::string(bound) + ": give seconds since 1970 or YYYY-MM-DDTHH:MM:SS (UTC)\n");
            return std::nullopt;
        }
        (std::string(bound) == "since" ? q.since : q.until) = *t;
    }
    // A missing parameter reads as an empty string, so a request without a name and one with
    // "name=" give the same query.
    q.name = req.get_param_value("name");
    // Counts bytes, not characters: 100 letters of two UTF-8 bytes each just fit, one more is
    // refused.
    if (q.name.size() > kMaxNameFilter) {
        Answer(res, 400, "name: at most " + std::to_string(kMaxNameFilter) + " bytes\n");
        return std::nullopt;
    }
    q.device = req.get_param_value("device");
    if (q.device.size() > kMaxNameFilter) {
        Answer(res, 400, "device: at most " + std::to_string(kMaxNameFilter) + " bytes\n");
        return std::nullopt;
    }
    if (req.has_param("limit")) {
        // A limit outside the range is refused rather than cut down, so "limit=5000" gets a 400
        // and not 1000 events the client might take for the full answer.
        auto limit = ParseWholeNumber(req.get_param_value("limit"), 1, kMaxPage);
        if (!limit) {
            Answer(res, 400, "limit: a whole number from 1 to " + std::to_string(kMaxPage) + "\n");
            return std::nullopt;
        }
        q.limit = static_cast<size_t>(*limit);
    }
    return q;
}

// Writes compact JSON. Event text comes from clients and may hold broken UTF-8, on which the
// default handler would throw; with replace, the bad bytes become U+FFFD and the rest of the
// answer survives.
std::string Dump(const nlohmann::ordered_json& doc) {
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Each refresh turns the controls into parameters: "last hour" sends since = now - 3600,
// "everything" sends none. It then fetches counts, funnel, adverts and events one after another; a
// failure in any of them ends the round with a status message, and the timer tries again. Cells
// are filled through textContent, so markup inside event data is shown as text. Rows are rebuilt
// each time, and the open map remembers by id which ones were expanded. "?refresh=200" gives a
// period of 500 ms; without a usable number it is 3000.
const char kPage[] = R"HTML(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>sinkhole-services: events</title>
<style>
body{font:14px sans-serif;margin:16px;color:#222}h1{font-size:18px}section{margin-bottom:18px}
table{border-collapse:collapse}td,th{border-bottom:1px solid #ddd;padding:3px 8px;text-align:left}
tr.event{cursor:pointer}tr.reached td{font-weight:bold}tr.fields td{background:#f6f6f6;font-family:monospace;white-space:pre}
#perMinuteBox{width:900px;height:260px}label{margin-right:12px}
</style>
<script src="/dashboard/chart.js"></script></head>
<body><h1>Events received by the stand-in</h1>
<section><label>Range <select id="range"><option value="3600">last hour</option>
<option value="86400">last day</option><option value="0">everything</option></select></label>
<label>Event name contains <input id="filter" placeholder="filter"></label>
<span id="total"></span> &middot; export this view: <a id="csv" href="#">CSV</a> <a id="json" href="#">JSON</a>
<span id="status"></span></section>
<section><h2>Events per minute</h2><div id="perMinuteBox"><canvas id="perMinute"></canvas></div></section>
<section><h2>Counts per event</h2><table id="counts"><thead><tr><th>event</th><th>count</th></tr></thead><tbody></tbody></table></section>
<section><h2>Start-up funnel per run</h2><p>Seconds from a run's first event to each stage; a run is a device and its session counter.
Scene 1 counts with the first event sent from the game's scenes.</p>
<table id="funnel"><thead><tr><th>device</th><th>run</th></tr></thead><tbody></tbody></table></section>
<section><h2>Adverts per network and format</h2>
<table id="adverts"><thead><tr><th>network</th><th>format</th><th>filled</th><th>failed</th><th>fill</th><th>shown</th>
<th>not shown</th><th>clicked</th></tr></thead><tbody></tbody></table></section>
<section><h2>Devices</h2><table id="devices"><thead><tr><th>device</th><th>events</th><th>sessions</th><th>days</th>
<th>first heard</th><th>last heard</th></tr></thead><tbody></tbody></table></section>
<section><h2>Latest events</h2><p>Click an event to see its 32 fields.</p>
<table id="latest"><thead><tr><th>id</th><th>received</th><th>from</th><th>event</th></tr></thead><tbody></tbody></table></section>
<script>
"use strict";
let chart = null, open = {};
function view() {
  const p = new URLSearchParams(), range = +document.getElementById('range').value;
  if (range > 0) p.set('since', String(Math.floor(Date.now() / 1000) - range));
  const name = document.getElementById('filter').value;
  if (name) p.set('name', name);
  return p;
}
function cell(row, text, tag) { const td = document.createElement(tag || 'td'); td.textContent = text; row.appendChild(td); return td; }
function drawChart(points) {
  const labels = points.map(p => new Date(p[0] * 1000).toISOString().substring(11, 16));
  const data = points.map(p => p[1]);
  if (typeof Chart === 'undefined') { document.getElementById('status').textContent = ' (chart library missing)'; return; }
  if (!chart) {
    chart = new Chart(document.getElementById('perMinute'), {type: 'bar',
      data: {labels: labels, datasets: [{label: 'events per minute', data: data, backgroundColor: '#3b7dd8'}]},
      options: {animation: false, responsive: true, maintainAspectRatio: false}});
  } else { chart.data.labels = labels; chart.data.datasets[0].data = data; chart.update(); }
}
// The funnel and the adverts follow the range only: the name filter would hide their stages.
async function drawFunnelAndAdverts() {
  const p = view(); p.delete('name');
  const funnel = await (await fetch('/api/funnel?' + p)).json();
  const head = document.querySelector('#funnel thead tr');
  head.replaceChildren(); cell(head, 'device', 'th'); cell(head, 'run', 'th');
  for (const s of funnel.stages) { const th = cell(head, s.label, 'th'); th.title = s.events.join(' | '); }
  const body = document.querySelector('#funnel tbody'); body.replaceChildren();
  const total = document.createElement('tr'); total.className = 'reached';
  cell(total, 'runs reaching it'); cell(total, String(funnel.runs.length));
  for (const n of funnel.reached) cell(total, String(n));
  body.appendChild(total);
  for (const r of funnel.runs) {
    const tr = document.createElement('tr'); cell(tr, r.device); cell(tr, r.run);
    for (const t of r.stages) cell(tr, t === null ? '\u2013' : '+' + t.toFixed(1) + ' s');
    body.appendChild(tr);
  }
  const adverts = await (await fetch('/api/adverts?' + p)).json();
  const rows = document.querySelector('#adverts tbody'); rows.replaceChildren();
  for (const a of adverts.rows) {
    const tr = document.createElement('tr'), asked = a.filled + a.failed;
    for (const v of [a.network, a.format, a.filled, a.failed, asked ? Math.round(100 * a.filled / asked) + ' %' : '\u2013',
                     a.shown, a.notShown, a.clicked]) cell(tr, String(v));
    rows.appendChild(tr);
  }
}
async function refresh() {
  const p = view();
  try {
    const counts = await (await fetch('/api/counts?' + p)).json();
    document.getElementById('total').textContent = counts.total + ' events';
    drawChart(counts.perMinute);
    const body = document.querySelector('#counts tbody'); body.replaceChildren();
    for (const [name, n, key] of counts.byName) {
      const tr = document.createElement('tr'); cell(tr, name !== '' ? name : '(no name' + (key ? ': ' + key : '') + ')');
      cell(tr, String(n)); body.appendChild(tr);
    }
    const devices = document.querySelector('#devices tbody'); devices.replaceChildren();
    for (const d of counts.devices) {
      const tr = document.createElement('tr');
      for (const v of [d.device, d.events, d.sessions, d.days, d.first, d.last]) cell(tr, String(v));
      devices.appendChild(tr);
    }
    await drawFunnelAndAdverts();
    p.set('limit', '50');
    const events = await (await fetch('/api/events?' + p)).json();
    const latest = document.querySelector('#latest tbody'); latest.replaceChildren();
    for (const e of events.events) {
      const tr = document.createElement('tr'); tr.className = 'event';
      cell(tr, String(e.id)); cell(tr, e.received); cell(tr, e.remote); cell(tr, e.fields.olay || '');
      latest.appendChild(tr);
      const more = document.createElement('tr'); more.className = 'fields'; more.hidden = !open[e.id];
      const td = cell(more, Object.entries(e.fields).map(([k, v]) => k + ': ' + v).join('\n')); td.colSpan = 4;
      latest.appendChild(more);
      tr.addEventListener('click', () => { open[e.id] = !open[e.id]; more.hidden = !open[e.id]; });
    }
    p.delete('limit'); p.set('limit', '1000');
    p.set('format', 'csv'); document.getElementById('csv').href = '/api/events?' + p;
    p.set('format', 'lines'); document.getElementById('json').href = '/api/events?' + p;
    document.getElementById('status').textContent = '';
  } catch (err) { document.getElementById('status').textContent = ' (cannot reach the stand-in)'; }
}
document.getElementById('filter').addEventListener('input', refresh);
document.getElementById('range').addEventListener('change', refresh);
// ?refresh=MS changes the period (at least half a second).
const every = Math.max(500, +new URLSearchParams(location.search).get('refresh') || 3000);
refresh(); setInterval(refresh, every);
</script></body></html>
)HTML";

}  // namespace

// The page is the same for every request: filters and data come later through the API calls of its
// script.
void HandleDashboardPage(const HandlerContext&, const httplib::Request&, httplib::Response& res) {
    res.set_content(kPage, "text/html; charset=utf-8");
}

// When the file is missing, the page still works: its script finds no Chart object, says so in the
// status and fills the tables as usual.
void HandleChartLibrary(const HandlerContext& ctx, const httplib::Request&, httplib::Response& res) {
    // Opened anew for each request, so a library installed later is picked up without a restart.
    std::ifstream in(kChartLibraryPath, std::ios::binary);
    if (!in) {
        ctx.log(std::string("dashboard: ") + kChartLibraryPath + " is missing (package libjs-chart.js)");
        Answer(res, 404, "chart library missing\n");
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    res.set_content(text.str(), "text/javascript; charset=utf-8");
}

// One query feeds three formats: "json" wraps the events in an object for the page, "csv" and
// "lines" are the exports behind its links.
void HandleApiEvents(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    auto q = ViewOf(req, res);
    if (!q) return;
    // Only a missing format means json; "format=" with nothing after it is an empty string and
    // gets the 400 below. The check comes before the query, so a bad format costs no store access.
    const std::string format = req.has_param("format") ? req.get_param_value("format") : "json";
    if (format != "json" && format != "csv" && format != "lines") {
        Answer(res, 400, "format: json, csv or lines\n");
        return;
    }
    auto events = ctx.store->Find(*q);
    if (format != "json") {
        // The export is oldest first, like the events command.
        std::string out = format == "csv" ? EventCsvHeader() + "\n" : "";
        // Walks the result backwards, so the export has the reverse of the order the page shows.
        // Each line ends in a line break, the last one too; with no events, csv still has its
        // header and lines is empty.
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            out += (format == "csv" ? EventCsvLine(*it) : EventJsonLine(*it)) + "\n";
        res.set_content(out, format == "csv" ? "text/csv; charset=utf-8" : "application/x-ndjson; charset=utf-8");
        return;
    }
    // Made an array explicitly: a default JSON value is null, and without events the page would
    // get null where it expects a list to loop over.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // fieldsJson is parsed rather than added as a string, so the page receives a nested object
    // whose entries it can list.
    for (const auto& e : events)
        list.push_back({{"id", e.id},
                        {"received", e.receivedText},
                        {"remote", e.remoteAddr},
                        {"fields", nlohmann::ordered_json::parse(e.fieldsJson, nullptr, false)}});
    res.set_content(Dump({{"events", list}}), "application/json; charset=utf-8");
}

void HandleApiCounts(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    auto q = ViewOf(req, res);
    if (!q) return;
    // Replaces whatever limit the client sent. ViewOf has checked it all the same, so an invalid
    // limit still gets a 400 here.
    q->limit = static_cast<size_t>(kMaxPage);
    // Explicit arrays again, so that empty results reach the script as [] and its loops run zero
    // times.
    nlohmann::ordered_json perMinute = nlohmann::ordered_json::array(), byName = nlohmann::ordered_json::array();
    long long total = 0;
    // The total is the sum of the bars, so the two always agree: minutes with 3 and 5 events give
    // 8. Each entry is a pair [minute, count]; the script takes the first as seconds since 1970,
    // so 3600 is labelled 01:00.
    for (const auto& [minute, n] : ctx.store->CountPerMinute(*q)) {
        perMinute.push_back({minute, n});
        total += n;
    }
    // Each name with its event in the game's vocabulary, so a nameless event still says what it is.
    for (const auto& [name, n] : ctx.store->CountByName(*q)) byName.push_back({name, n, EventKeyOf(name)});
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    // These keys are the ones the script reads for the device table; a renamed key would show up
    // there as "undefined".
    for (const auto& d : ctx.store->Devices(*q))
        devices.push_back({{"device", d.device},
                           {"events", d.events},
                           {"sessions", d.sessions},
                           {"days", d.days},
                           {"first", d.first},
                           {"last", d.last}});
    // Built from pairs whose first part is a string, which the JSON library turns into an object
    // rather than an array. byName entries stay arrays of name, count and key, and the script
    // unpacks them in that order.
    res.set_content(Dump({{"total", total}, {"perMinute", perMinute}, {"byName", byName}, {"devices", devices}}),
                    "application/json; charset=utf-8");
}

// The script makes one column per entry of stages and fills it by position from reached and from
// each run's own stages, so these lists must keep the same order and length. A null time is shown
// as a dash. A name sent here is still passed on in the query; it is the page that removes it.
void HandleApiFunnel(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    auto q = ViewOf(req, res);
    if (!q) return;
    res.set_content(Dump(StartupFunnel(*ctx.store, *q)), "application/json; charset=utf-8");
}

// The page works out the fill rate itself from the counts: 3 filled and 1 failed give 75 %, and a
// row with neither shows a dash instead of dividing by zero.
void HandleApiAdverts(const HandlerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    auto q = ViewOf(req, res);
    if (!q) return;
    res.set_content(Dump(AdvertCounts(*ctx.store, *q)), "application/json; charset=utf-8");
}

}  // namespace services
