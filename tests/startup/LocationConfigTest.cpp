// The country lookup and the remote advertising configuration against the stand-in's answers:
// success, error statuses, refused connections, answers slower than the time-out, truncated and
// malformed bodies, documents without this application's entry, and the spacing's range.
#include <optional>

#include "StartupFixture.h"

using startup_test::StartupFixture;

namespace {

// Builds a fault that changes just the answer's status. The other fields keep their defaults, so
// the cases using it test the status check and neither the body nor the timing.
services::Fault Status(int code) {
    services::Fault f;
    f.status = code;
    return f;
}
// The delay has to stay above the client's time-out. If it dropped below, the answer would arrive
// in time and the slow cases would end as successes.
services::Fault Slow() {
    services::Fault f;
    f.delayMs = 1500;  // past the 0.6 s time-out of these runs
    return f;
}
services::Fault Truncated() {
    services::Fault f;
    f.truncate = true;
    return f;
}
services::Fault Malformed() {
    services::Fault f;
    f.malformed = true;
    return f;
}

// Port 1 on the loopback address normally has no listener, so connecting fails at once. The test
// server never sees such a request, which is why the refused cases expect no recorded path.
const char* kClosedPort = "http://127.0.0.1:1";
// The address in this path must be the echoAddress of kGeoAnswers. The application builds the
// request from the echoed address, and both the faults and the request counts are keyed by this
// exact path.
const char* kGeoPath = "/geo/85.105.1.2/json";
const char* kGeoAnswers =
    R"({"echoAddress": "85.105.1.2", "answers": {"85.105.1.2": )"
    R"({"country": "TR", "city": "Besiktas", "region": "Istanbul", "timezone": "Europe/Istanbul"}}})";

// Wraps an entry under an application id. The entry is pasted in as raw JSON, neither quoted nor
// escaped, so a case can pass an object, a list or broken text: Doc("{}") gives
// {"com.sinkhole.game": {}}. Passing another id makes a valid document that lacks this
// application's entry.
std::string Doc(const std::string& entry, const std::string& app = "com.sinkhole.game") {
    return "{\"" + app + "\": " + entry + "}";
}

}  // namespace

// Gives each test a lookup that succeeds. A test that needs another answer serves geo.json again
// or sets a fault on the path before it launches.
class LocationTest : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        Serve("geo.json", kGeoAnswers);
    }
};

// ---- geolocation

TEST_F(LocationTest, AFoundPlaceIsStoredSentAndTheCountryDocumentFollows) {
    Launch();
    BuildApp();
    Settle();
    engine::Prefs& p = world().prefs();
    EXPECT_EQ(p.GetString("ulke"), "TR");
    EXPECT_EQ(p.GetString("sehir"), "Besiktas");  // the city
    EXPECT_EQ(p.GetString("bolge"), "Istanbul");  // the region
    // The layout number is stored together with the place. Without it the next launch would take
    // the place for one in the old layout and swap city and region.
    EXPECT_EQ(p.GetInt(AppManager::kYerSurumuKey), AppManager::kYerSurumu);
    EXPECT_EQ(p.GetString("zaman_dilimi"), "Europe/Istanbul");
    EXPECT_EQ(App().country, "TR");
    EXPECT_EQ(App().city, "Besiktas");
    EXPECT_EQ(App().region, "Istanbul");
    EXPECT_TRUE(Logged("Ülke: TR"));
    EXPECT_TRUE(Logged("Cihazın coğrafi konumu: {"));

    auto events = WaitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    const auto& e = events[0];
    // The lookup's event carries an empty name, so it is recognised here by being the sole event
    // of the run.
    EXPECT_EQ(e.Field("olay"), "");
    EXPECT_EQ(e.Field("ulke"), "TR");
    EXPECT_EQ(e.Field("sehir"), "Besiktas");
    EXPECT_EQ(e.Field("bolge"), "Istanbul");
    EXPECT_EQ(e.Field("zaman_dilimi"), "Europe/Istanbul");
    EXPECT_EQ(e.Field("ip"), "85.105.1.2");
    EXPECT_EQ(e.Field("ilk_giris"), "1");  // the lookup's event is the run's first

    // The order matters: the address is needed for the place request, and the country found there
    // names the document. The absence of /adManager.txt shows that the default is not fetched when
    // the country document serves.
    const std::vector<std::string> expected = {"/ip", kGeoPath, "/adManagerTR.txt"};
    std::vector<std::string> seen;
    // Requests to /stat.php are left out, so the exact comparison covers just the lookup and the
    // documents.
    for (const auto& path : Paths())
        if (path != "/stat.php") seen.push_back(path);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(App().reklamyuzdesi, 3);  // adManagerTR.txt applied
    EXPECT_EQ(App().reklamFirmalariBanner, (std::vector<std::string>{"vx", "admob"}));

    // Later launches send the stored place and ask neither service again.
    server.ClearRequests();
    // Launch is called without preparing any preferences, so this run starts from what the
    // previous one stored.
    Launch();
    BuildApp();
    // A single frame is enough here, because the stored place reaches the record without waiting
    // for an answer.
    tw->Frames(1);
    EXPECT_EQ(App().kullaniciVeri.ulke, "TR");
    EXPECT_EQ(App().kullaniciVeri.sehir, "Besiktas");
    EXPECT_EQ(App().kullaniciVeri.bolge, "Istanbul");
    // The address is not restored from the preferences. It comes from the lookup, which this
    // launch skips.
    EXPECT_EQ(App().kullaniciVeri.ip, "");
    Settle();
    EXPECT_EQ(Count("/ip"), 0u);
    EXPECT_EQ(Count(kGeoPath), 0u);
    // The document is still fetched on a later launch. The count is 1 and not 2 because the
    // requests were cleared before relaunching.
    EXPECT_EQ(Count("/adManagerTR.txt"), 1u);
}

TEST_F(LocationTest, FailedLookupsStoreNothingAndStillFetchTheDefaultConfiguration) {
    struct Case {
        const char* what;
        // An empty optional leaves that service answering normally.
        std::optional<services::Fault> ipFault, geoFault;
        // A refusal cannot be a server fault, since the server would have to accept the connection
        // first. These flags point the service's setting at the closed port instead.
        bool ipRefused = false, geoRefused = false;
        const char* logLine;
        // Whether the server saw a place request. It is false when the address failed, as there is
        // nothing to ask about, and also for "geo refused", where the request goes to the closed
        // port.
        bool geoAsked;
        bool unknownEvent;  // the no-record path sends "UnKnow"
    };
    // A failed place request and a body without a usable country give different log lines, and
    // just the second sends an event. A malformed address answer counts as a failed address
    // lookup, so it stops before the place request.
    const Case cases[] = {
        {"geo 404", {}, Status(404), false, false, "Coğrafi konum alınamadı: ", true, false},
        {"geo 500", {}, Status(500), false, false, "Coğrafi konum alınamadı: ", true, false},
        {"geo refused", {}, {}, false, true, "Coğrafi konum alınamadı: ", false, false},
        {"geo slow", {}, Slow(), false, false, "Coğrafi konum alınamadı: ", true, false},
        {"geo truncated", {}, Truncated(), false, false, "Coğrafi konum alınamadı: ", true, false},
        {"geo not JSON", {}, Malformed(), false, false, "Ülke bilgisi çıkarılamadı.", true, true},
        {"ip 404", Status(404), {}, false, false, "IP adresi alınamadı: ", false, false},
        {"ip 500", Status(500), {}, false, false, "IP adresi alınamadı: ", false, false},
        {"ip refused", {}, {}, true, false, "IP adresi alınamadı: ", false, false},
        {"ip slow", Slow(), {}, false, false, "IP adresi alınamadı: ", false, false},
        {"ip truncated", Truncated(), {}, false, false, "IP adresi alınamadı: ", false, false},
        {"ip not an address",
         Malformed(),
         {},
         false,
         false,
         "IP adresi alınamadı: the answer is not an IP address",
         false,
         false},
    };
    // The cases share one device and one server. Each depends on the one before having stored no
    // country, because a stored country would make the next launch skip the lookup.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.ClearFaults();
        server.ClearRequests();
        if (c.ipFault) server.SetFault("/ip", *c.ipFault);
        if (c.geoFault) server.SetFault(kGeoPath, *c.geoFault);
        // Recorded events are not cleared between cases, so the checks below compare against this
        // starting count.
        const size_t eventsBefore = server.EventCount();
        Launch([&](engine::World& w) {
            // The setting is changed inside the launch callback, before the application object
            // exists, so the first request already uses it.
            if (c.ipRefused) w.settings().Set("ipEchoUrl", std::string(kClosedPort) + "/ip");
            if (c.geoRefused) w.settings().Set("geoUrl", std::string(kClosedPort) + "/geo");
        });
        BuildApp();
        Settle();
        EXPECT_TRUE(Logged(c.logLine));
        EXPECT_EQ(world().prefs().GetString("ulke"), "");
        EXPECT_EQ(world().prefs().GetString("sehir"), "");
        EXPECT_EQ(Count(kGeoPath) > 0, c.geoAsked);
        // The configuration routine runs on every path, with the default document.
        EXPECT_EQ(Count("/adManager.txt"), 1u) << "no country: the request names the default document";
        // The spacing in the default document is 2; the Turkish one has 3, so this value also
        // tells the two apart.
        EXPECT_EQ(App().reklamyuzdesi, 2);
        EXPECT_EQ(LogCount("the house network is not present"), 1u);
        if (c.unknownEvent) {
            // One event more than before is expected. The size check comes before back(), which
            // then has to be this case's event.
            auto events = WaitForEvents(eventsBefore + 1);
            ASSERT_EQ(events.size(), eventsBefore + 1);
            EXPECT_EQ(events.back().Field("ulke"), "UnKnow");
            EXPECT_EQ(events.back().Field("sehir"), "UnKnow");
            EXPECT_EQ(events.back().Field("bolge"), "UnKnow");
            EXPECT_EQ(events.back().Field("zaman_dilimi"), "UnKnow");
        } else {
            // A request that failed sends no event at all, not even one with unknown values.
            EXPECT_EQ(server.EventCount(), eventsBefore);
        }
    }
}

TEST_F(LocationTest, ACountryThatIsNoPlainCodeIsNotStored) {
    // Pasted into the document name, this country would give /adManager../adManagerTR.txt. The
    // value must be turned down before it is stored or used in a request.
    Serve("geo.json", R"({"echoAddress": "85.105.1.2", "default": {"country": "../adManagerTR",)"
                      R"( "city": "x", "region": "y", "timezone": "z"}})");
    Launch();
    BuildApp();
    Settle();
    EXPECT_EQ(world().prefs().GetString("ulke"), "");
    // The log line is the one for an unreadable answer: a country in the wrong form is handled as
    // no country.
    EXPECT_TRUE(Logged("Ülke bilgisi çıkarılamadı."));
    for (const auto& path : Paths()) EXPECT_EQ(path.find(".."), std::string::npos) << path;
}

TEST_F(LocationTest, AStoredPlaceKeepsCityInSehirAndRegionInBolge) {
    // Places stored by earlier versions have the region in "sehir" and the city in "bolge"; they
    // are turned once, and a place stored the right way (its layout noted) is left as it is.
    struct Case {
        const char* what;
        const char* sehir;
        const char* bolge;
        int layout;  // the stored yerKaydiSurumu (0: as when none is stored)
    };
    // In the first case Istanbul and Besiktas change places on the first launch. In the second
    // they are already right, and the noted layout must keep them from being swapped.
    const Case cases[] = {
        {"stored by an earlier version", "Istanbul", "Besiktas", 0},
        {"stored by this version", "Besiktas", "Istanbul", AppManager::kYerSurumu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int launch = 0; launch < 2; ++launch) {  // the second launch must not turn it back
            Launch([&](engine::World& w) {
                // The second launch writes nothing, so it starts from the values and the layout
                // number that the first one left behind.
                if (launch > 0) return;
                w.prefs().SetString("ilkGiris", "1");
                w.prefs().SetString("ulke", "TR");
                w.prefs().SetString("sehir", c.sehir);
                w.prefs().SetString("bolge", c.bolge);
                // The layout is written even when it is 0, so no number noted by an earlier launch
                // can hide the old layout.
                w.prefs().SetInt(AppManager::kYerSurumuKey, c.layout);
            });
            BuildApp();
            tw->Frames(1);
            EXPECT_EQ(App().kullaniciVeri.sehir, "Besiktas") << "launch " << launch;
            EXPECT_EQ(App().kullaniciVeri.bolge, "Istanbul") << "launch " << launch;
            // The stored values are checked as well as the record. Had just the record been
            // turned, the preferences would still hold the old order.
            EXPECT_EQ(world().prefs().GetString("sehir"), "Besiktas");
            EXPECT_EQ(world().prefs().GetString("bolge"), "Istanbul");
            Settle();
        }
        // Requests are not cleared in this test, so the zero covers every launch made so far.
        EXPECT_EQ(Count(kGeoPath), 0u) << "a stored place is not looked up again";
    }
}

// ---- remote configuration

class ConfigTest : public StartupFixture {
protected:
    // A launch with the country stored, so the first frame goes straight to the configuration.
    void LaunchStoredCountry(const std::string& ulke = "TR") {
        Launch([&](engine::World& w) {
            w.prefs().SetString("ilkGiris", "1");
            w.prefs().SetString("ulke", ulke);
        });
        // The scene values 7, 11 and "sahne" differ from those in the served documents of the
        // source test below, so each check there shows whether a document or the scene was
        // applied.
        BuildApp([](AppManager& a) {
            a.reklamyuzdesi = 7;
            a.reklamsuresi = 11;
            a.reklamFirmalariBanner = {"sahne"};
            a.reklamFirmalariGecis = {"sahne"};
            a.reklamFirmalariOdullu = {"sahne"};
        });
        Settle();
    }
};

TEST_F(ConfigTest, TheCountryDocumentOrTheDefaultOrTheSceneValues) {
    // The two documents differ in spacing (3 and 2), duration (60 and 30) and list order, so one
    // can never pass for the other.
    const std::string tr = Doc(R"({"firmaBanner": ["vx","admob"], "firmaGecis": ["admob"], "firmaOdullu": ["admob"],
                                   "reklamYuzdesi": 3, "reklamSuresi": 60})");
    const std::string def =
        Doc(R"({"firmaBanner": ["admob","vx"], "firmaGecis": ["admob","vx"], "firmaOdullu": ["admob"],
                                    "reklamYuzdesi": 2, "reklamSuresi": 30})");
    // Names the source whose values must be in force at the end: the country document, the default
    // document or the values set on the object before any answer.
    enum Applied { Country, Default, Scene };
    struct Case {
        const char* what;
        std::optional<std::string> trText;  // none: the file is absent (404)
        std::optional<services::Fault> trFault, defFault;
        bool refused;
        bool defaultLacksEntry;
        Applied applied;
        // The exact requests in order, without /stat.php. A repeated or needless request fails the
        // case as surely as a missing one.
        std::vector<std::string> paths;
    };
    // The fallback order is the country document first, then the default, each asked for once. An
    // error status or a time-out leads to the next document and not to another try.
    const std::vector<std::string> both = {"/adManagerTR.txt", "/adManager.txt"};
    // An entry that is empty or not an object counts as missing and moves on to the default. When
    // the default yields nothing either, the scene values stay. With the connection refused the
    // path list is empty because the server sees neither request.
    const Case cases[] = {
        {"success", tr, {}, {}, false, false, Country, {"/adManagerTR.txt"}},
        {"no country document (404)", {}, {}, {}, false, false, Default, both},
        {"500", tr, Status(500), {}, false, false, Default, both},
        {"slow past the time-out", tr, Slow(), {}, false, false, Default, both},
        {"truncated", tr, Truncated(), {}, false, false, Default, both},
        {"not JSON", tr, Malformed(), {}, false, false, Default, both},
        {"no entry for this application",
         Doc(R"({"firmaBanner": ["vx"], "reklamYuzdesi": 5})", "com.other.app"),
         {},
         {},
         false,
         false,
         Default,
         both},
        {"an empty entry", Doc("{}"), {}, {}, false, false, Default, both},
        {"an entry that is no object", Doc(R"(["vx", "admob"])"), {}, {}, false, false, Default, both},
        {"a JSON text that is no object", std::string("[1, 2, 3]"), {}, {}, false, false, Default, both},
        {"both documents fail", tr, Status(404), Status(500), false, false, Scene, both},
        {"the default lacks the entry too", Doc("{}"), {}, {}, false, true, Scene, both},
        {"connection refused", tr, {}, {}, true, false, Scene, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.ClearFaults();
        server.ClearRequests();
        // Served files stay in place from one case to the next, so both documents are set or
        // removed anew each time.
        if (c.trText) Serve("adManagerTR.txt", *c.trText);
        else Unserve("adManagerTR.txt");
        Serve("adManager.txt", c.defaultLacksEntry ? Doc("{}", "com.other.app") : def);
        if (c.trFault) server.SetFault("/adManagerTR.txt", *c.trFault);
        if (c.defFault) server.SetFault("/adManager.txt", *c.defFault);
        if (c.refused) {
            // LaunchStoredCountry offers no way to change a setting, so this branch launches by
            // itself. It has to repeat the scene values, because the Scene checks below expect
            // them.
            Launch([&](engine::World& w) {
                w.prefs().SetString("ulke", "TR");
                w.settings().Set("configUrl", kClosedPort);
            });
            BuildApp([](AppManager& a) {
                a.reklamyuzdesi = 7;
                a.reklamsuresi = 11;
                a.reklamFirmalariBanner = {"sahne"};
            });
            Settle();
        } else {
            LaunchStoredCountry();
        }
        std::vector<std::string> paths;
        for (const auto& p : Paths())
            if (p != "/stat.php") paths.push_back(p);
        EXPECT_EQ(paths, c.paths);
        AppManager& m = App();
        switch (c.applied) {
            case Country:
                EXPECT_EQ(m.reklamyuzdesi, 3);
                EXPECT_EQ(m.reklamsuresi, 60);
                EXPECT_EQ(m.reklamFirmalariBanner, (std::vector<std::string>{"vx", "admob"}));
                EXPECT_EQ(m.reklamFirmalariGecis, (std::vector<std::string>{"admob"}));
                break;
            case Default:
                EXPECT_EQ(m.reklamyuzdesi, 2);
                EXPECT_EQ(m.reklamsuresi, 30);
                EXPECT_EQ(m.reklamFirmalariBanner, (std::vector<std::string>{"admob", "vx"}));
                EXPECT_EQ(m.reklamFirmalariGecis, (std::vector<std::string>{"admob", "vx"}));
                break;
            case Scene:
                EXPECT_EQ(m.reklamyuzdesi, 7);
                EXPECT_EQ(m.reklamsuresi, 11);
                EXPECT_EQ(m.reklamFirmalariBanner, (std::vector<std::string>{"sahne"}));
                // This line is logged once when a document is applied, so its absence confirms
                // that neither was.
                EXPECT_EQ(LogCount("xxx  ftpler yüklendi "), 0u);
                break;
        }
        if (c.applied != Scene) {
            EXPECT_EQ(LogCount("xxx  ftpler yüklendi "), 1u);
            // The first interstitial request after the document passes both pacing tests.
            EXPECT_EQ(m.reklamsayisi, m.reklamyuzdesi);
            // This is a lower bound, so time passing after the document arrives does not fail the
            // check. For the Turkish document the value must be at least 60.
            EXPECT_GE(m.currentreklamsuresi, static_cast<float>(m.reklamsuresi));
        }
        // The record keeps what was held at creation.
        EXPECT_EQ(m.kullaniciVeri.reklam_yuzdesi, "7");
        // The house lists are asked for exactly once, whatever happened.
        EXPECT_EQ(LogCount("the house network is not present"), 1u);
    }
}

TEST_F(ConfigTest, SpacingOutsideOneToFifteenBecomesTwo) {
    struct Case {
        const char* value;
        int expected;
    };
    // The values sit on both sides of each limit: 1 and 15 are kept, 0 and 16 become 2. A fraction
    // is cut and not rounded, so 7.9 gives 7. A quoted number and null are not read as numbers and
    // give 2 as well.
    const Case cases[] = {{"0", 2}, {"1", 1}, {"15", 15}, {"16", 2}, {"-3", 2}, {"\"5\"", 2}, {"null", 2}, {"7.9", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Serve("adManagerTR.txt",
              Doc(std::string(R"({"firmaGecis": ["admob"], "reklamSuresi": -5, "reklamYuzdesi": )") + c.value + "}"));
        LaunchStoredCountry();
        EXPECT_EQ(App().reklamyuzdesi, c.expected);
        // The untouched duration also proves that the document was applied. For 7.9 the spacing
        // alone would not show it, because the result 7 equals the scene value.
        EXPECT_EQ(App().reklamsuresi, -5);  // taken unchanged
        // The counter starts at the corrected spacing and not at the raw value: for "16" it is 2.
        EXPECT_EQ(App().reklamsayisi, c.expected);
    }
    // Absent altogether.
    Serve("adManagerTR.txt", Doc(R"({"firmaGecis": ["admob"]})"));
    // A missing spacing gives 2 and a missing duration gives 0. Neither keeps the scene's 7 or 11,
    // since an applied document replaces both.
    LaunchStoredCountry();
    EXPECT_EQ(App().reklamyuzdesi, 2);
    EXPECT_EQ(App().reklamsuresi, 0);
}

TEST_F(ConfigTest, ListsReplaceTheSceneListsWholeAndAbsentListsAreEmpty) {
    Serve("adManagerTR.txt", Doc(R"({"firmaBanner": ["vx", "admob", "mystery", 7], "firmaGecis": "admob",
                                     "reklamYuzdesi": 3, "reklamSuresi": 60})"));
    LaunchStoredCountry();
    // Unknown names are kept, and the number 7 is turned into the text "7".
    EXPECT_EQ(App().reklamFirmalariBanner, (std::vector<std::string>{"vx", "admob", "mystery", "7"}));
    // A plain string where a list belongs gives an empty list and not a list with one name.
    EXPECT_TRUE(App().reklamFirmalariGecis.empty());
    EXPECT_TRUE(App().reklamFirmalariOdullu.empty());
    EXPECT_EQ(App().ReklamFirmalariStr(), "Banner=(vx,admob,mystery,7),Gecis=(),Odullu=()");
}

TEST_F(ConfigTest, WithoutACountryTheDefaultDocumentIsAskedForTwiceWhenItLacksTheEntry) {
    // With no country the first request already names the default document. Its missing entry then
    // triggers the usual fallback, which asks for the same document again, hence the count of two.
    Serve("adManager.txt", Doc("{}", "com.other.app"));
    server.SetFault(kGeoPath, Status(404));
    // This file supplies the echoed address. That address makes the place request hit kGeoPath,
    // where the 404 is waiting.
    Serve("geo.json", kGeoAnswers);
    Launch();
    BuildApp();
    Settle();
    EXPECT_EQ(Count("/adManager.txt"), 2u);
    EXPECT_EQ(LogCount("the house network is not present"), 1u);
}

TEST_F(ConfigTest, EachServedCountryHasItsOwnDocument) {
    // The documents shipped with the stand-in: a default and two countries.
    struct Case {
        const char* ulke;
        int yuzde;
        int sure;
    };
    // DE has no document of its own, so it ends with the default's 2 and 30.
    const Case cases[] = {{"TR", 3, 60}, {"GB", 4, 90}, {"DE", 2, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ulke);
        LaunchStoredCountry(c.ulke);
        EXPECT_EQ(App().reklamyuzdesi, c.yuzde);
        EXPECT_EQ(App().reklamsuresi, c.sure);
    }
}
