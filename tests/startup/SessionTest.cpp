// Creation bookkeeping of AppManager across launches on one device: sessions, launch days, the
// device identifier, the record's device facts, and the play-time totals saved each second to
// the real SQLite store, surviving a restart.
#include <chrono>

#include "StartupFixture.h"
#include "engine/core/SceneFile.h"
#include "engine/core/Serialize.h"
#include "engine/json/JsonValue.h"
#include "engine/platform/Device.h"

using namespace std::chrono_literals;
using startup_test::StartupFixture;

namespace {

// Reads a numeric field by its serialized name, through the same field list that the world dump
// shows. Use it for number fields alone: a kind other than Int is read from the floating-point
// member. An unknown name fails the test and returns -1.
double FieldNumber(engine::Component& c, const std::string& name) {
    for (const auto& [n, v] : engine::ReadFields(c))
        if (n == name) return v.kind == engine::FieldValue::Kind::Int ? static_cast<double>(v.i) : v.f;
    ADD_FAILURE() << "no field " << name;
    return -1;
}

// Returns the first event with this name, or null. The pointer refers into the vector passed in,
// so keep that vector alive while using it. The waiting lambdas pass a temporary list and may
// therefore do no more than compare the result with null.
const services::StoredEvent* Named(const std::vector<services::StoredEvent>& events, const std::string& olay) {
    for (const auto& e : events)
        if (e.Field("olay") == olay) return &e;
    return nullptr;
}

}  // namespace

class SessionTest : public StartupFixture {
protected:
    // A launch that only creates the application object (no first frame yet).
    AppManager& Created(engine::Clock::TimePoint when) {
        // The date must be set before the launch, because the day bookkeeping runs as the
        // application object is created.
        today = when;
        Launch();
        return BuildApp();
    }
};

TEST_F(SessionTest, LaunchesCountSessionsAndDistinctDays) {
    const auto day1 = engine::Clock::FromLocal(2026, 3, 10, 9, 0, 0);
    struct LaunchCase {
        const char* what;
        engine::Clock::TimePoint when;
        const char* oturum;  // record
        const char* gun;     // record
        std::string onceki;  // record
        int storedGun;
        int storedOturum;
    };
    // The record holds the counts from before this launch and the preferences those after it, so
    // the first launch reports 0 and stores 1. Days count launches on distinct dates and not time
    // passed: eight days after the first launch the stored count goes from 2 to 3.
    const LaunchCase cases[] = {
        {"first launch", day1, "0", "0", "", 1, 1},
        {"same day, later", day1 + 5h, "1", "0", "10-03-2026", 1, 2},
        {"next day", day1 + 24h, "2", "1", "10-03-2026", 2, 3},
        {"a week later", day1 + 24h * 8, "3", "2", "11-03-2026", 3, 4},
        {"the same later day again", day1 + 24h * 8 + 1h, "4", "2", "18-03-2026", 3, 5},
    };
    std::string firstId;
    // The cases form one history on one device. Each starts from the preferences left by the one
    // before, so they cannot be reordered or run alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppManager& m = Created(c.when);
        EXPECT_EQ(m.kullaniciVeri.oturum, c.oturum);
        EXPECT_EQ(m.kullaniciVeri.gun, c.gun);
        EXPECT_EQ(m.kullaniciVeri.onceki_giris_tarihi, c.onceki);
        engine::Prefs& p = world().prefs();
        EXPECT_EQ(p.GetInt("gun"), c.storedGun);
        EXPECT_EQ(p.GetInt("oturum"), c.storedOturum);
        // The stored date is already this launch's own, while the record still shows the date of
        // the previous launch.
        EXPECT_EQ(p.GetString("onceki_giris_tarihi"), engine::Clock::LocalDate(c.when));
        EXPECT_EQ(p.GetString("ilkGiris"), "1");
        EXPECT_EQ(p.GetString("ilkVersiyon"), "1.0.0");
        EXPECT_EQ(m.kullaniciVeri.ilk_versiyon, "1.0.0");
        // The identifier is fixed at the first launch and travels in every record.
        if (firstId.empty()) firstId = p.GetString("cihazKimligi");
        EXPECT_EQ(p.GetString("cihazKimligi"), firstId);
        EXPECT_EQ(m.kullaniciVeri.cihaz_kimligi, firstId);
        EXPECT_TRUE(Logged("Cihaz Kimligi" + firstId));
    }
    EXPECT_FALSE(firstId.empty());
}

TEST_F(SessionTest, OnlyTheFirstEventOfTheFirstLaunchSaysFirstLaunch) {
    // No frame is run, so the country lookup has not started and its event cannot take the
    // first-launch mark from "bir".
    Created(today);
    App().SunucuyaVeriGonder("bir");
    App().SunucuyaVeriGonder("iki");
    auto events = WaitForEvents(2);
    ASSERT_EQ(events.size(), 2u);
    // Events are looked up by name, so the test does not depend on the order in which they arrive.
    const auto* bir = Named(events, "bir");
    ASSERT_TRUE(bir);
    EXPECT_EQ(bir->Field("ilk_giris"), "1");
    EXPECT_EQ(Named(events, "iki")->Field("ilk_giris"), "");
    EXPECT_EQ(bir->Field("oturum"), "0");
    EXPECT_EQ(bir->Field("gun"), "0");
    EXPECT_EQ(bir->Field("onceki_giris_tarihi"), "");

    Created(today + 1h);
    App().SunucuyaVeriGonder("uc");
    // The two earlier events are still in the server's list, so the wait is for the name and not
    // for a count.
    WaitFor([&] { return Named(server.Events(), "uc") != nullptr; });
    events = server.Events();
    ASSERT_TRUE(Named(events, "uc"));
    EXPECT_EQ(Named(events, "uc")->Field("ilk_giris"), "");
    EXPECT_EQ(Named(events, "uc")->Field("oturum"), "1");
}

TEST_F(SessionTest, StoredDayCountOfZeroWithTodayStoredGivesZeroNotMinusOne) {
    Launch([&](engine::World& w) {
        w.prefs().SetString("ilkGiris", "1");
        // On a repeated day the record carries the stored count less one, as the same-day case
        // above shows with 1 stored and 0 sent. A stored 0 would give -1, so it has to stop at
        // zero.
        w.prefs().SetInt("gun", 0);
        w.prefs().SetString("onceki_giris_tarihi", engine::Clock::LocalDate(today));
    });
    AppManager& m = BuildApp();
    EXPECT_EQ(m.kullaniciVeri.gun, "0");
    EXPECT_EQ(world().prefs().GetInt("gun"), 0);
    EXPECT_EQ(m.kullaniciVeri.onceki_giris_tarihi, engine::Clock::LocalDate(today));
}

TEST_F(SessionTest, RecordCarriesTheDeviceAndApplicationFacts) {
    Launch();
    // The size is set before the application object is built, because the record takes it at
    // creation.
    world().SetScreenSize(720, 1280);
    AppManager& m = BuildApp([](AppManager& a) {
        a.reklamyuzdesi = 3;
        a.reklamsuresi = 45;
        a.reklamFirmalariBanner = {"admob", "vx"};
        a.reklamFirmalariGecis = {"vx"};
        a.reklamFirmalariOdullu = {};
    });
    // This is a reference and not a copy, so the checks after the frame see the values that the
    // frame filled in.
    const auto& k = m.kullaniciVeri;
    EXPECT_EQ(k.screen_width, "720");
    EXPECT_EQ(k.screen_height, "1280");
    EXPECT_EQ(k.reklam_yuzdesi, "3");
    EXPECT_EQ(k.reklam_suresi, "45");
    EXPECT_EQ(k.reklam_firmalari, "Banner=(admob,vx),Gecis=(vx),Odullu=()");
    EXPECT_EQ(k.uygulama_adi, "sinkhole");
    EXPECT_EQ(k.dil, "");  // first-frame facts come with the first frame
    tw->Frames(1);
    engine::Device& d = world().device();
    EXPECT_EQ(k.dil, d.LanguageName());
    EXPECT_EQ(k.uygulama_versiyonu, "1.0.0");
    EXPECT_EQ(k.paket_adi, startup_test::kAppId);
    EXPECT_EQ(k.isletim_sistemi, d.OperatingSystem());
    EXPECT_EQ(k.android_versiyonu, "");
    EXPECT_EQ(k.unity_editor, "0");
    EXPECT_TRUE(Logged("Phone Name: " + d.Name()));
}

TEST_F(SessionTest, TotalsAreSavedEachSecondAndTheTimerRestartsAtZero) {
    Launch();
    BuildApp();
    tw->dt = 0;
    tw->Frames(1);  // first frame at dt 0: nothing accrues
    // Frames are capped at a third of a second, so the game clock runs twice as fast.
    world().time().setTimeScale(2);
    // Reads the store file and not the running world's preferences, so a total that was held in
    // memory but not written would fail.
    auto onDisk = [&] { return DiskPrefs()->GetFloat("toplamOynamaSuresi"); };
    tw->dt = 0.3;  // 0.6 s of game time
    tw->Frames(1);
    EXPECT_FLOAT_EQ(FieldNumber(App(), "timer"), 0.6f);
    EXPECT_FLOAT_EQ(onDisk(), 0);
    tw->dt = 0.25;  // 0.5 s: 1.1 s since the last save
    tw->Frames(1);
    // The timer reached 0.6 + 0.5 = 1.1 s, so the totals were saved with the full 1.1. The timer
    // then goes back to 0 and does not keep the 0.1 beyond the second.
    EXPECT_FLOAT_EQ(FieldNumber(App(), "timer"), 0);
    EXPECT_NEAR(onDisk(), 1.1, 1e-4);
    EXPECT_NEAR(DiskPrefs()->GetFloat("toplamGunlukOynamaSuresi"), 1.1, 1e-4);
    // Had the timer kept the 0.1 over, it would now read 0.55.
    tw->dt = 0.225;
    tw->Frames(1);
    // With 0.225 s at double speed the timer is at 0.45, short of a second, so the file still
    // holds the old total.
    EXPECT_NEAR(onDisk(), 1.1, 1e-4);
    EXPECT_NEAR(FieldNumber(App(), "timer"), 0.45, 1e-4);
}

TEST_F(SessionTest, TotalsSurviveARestartOfTheGame) {
    Launch();
    BuildApp();
    tw->Seconds(3.5);
    // Saved at 1, 2 and 3 seconds, in the store file itself.
    EXPECT_NEAR(DiskPrefs()->GetFloat("toplamOynamaSuresi"), 3.0, 0.05);

    // The clock moves within the same day, so the daily total must go on from the first run and
    // not restart.
    today += 2h;
    Launch();  // same day
    AppManager& m = BuildApp();
    // Stopping just past the second save gives about 5.05 s in all. The record cuts this to whole
    // seconds, hence "5".
    tw->Seconds(2.05);
    m.SunucuyaVeriGonder("toplam");
    WaitFor([&] { return Named(server.Events(), "toplam") != nullptr; });
    auto events = server.Events();
    const auto* e = Named(events, "toplam");
    ASSERT_TRUE(e);
    // 3 s saved by the first run (it loses at most its last second) and 2.05 s of this one.
    EXPECT_EQ(e->Field("toplam_oynama_suresi"), "5");
    EXPECT_EQ(e->Field("toplam_gunluk_oynama_suresi"), "5");
    // This counter belongs to the current run alone and does not include the 3 s saved earlier.
    EXPECT_EQ(e->Field("uygulama_saniyesi"), "2");
}

TEST_F(SessionTest, ANewLaunchDayRestartsOnlyTheDailyTotal) {
    Launch();
    BuildApp();
    tw->Seconds(2.5);
    // A full day later the local date differs from the stored one. That difference resets the
    // daily total, while the overall total keeps adding up.
    today += 24h;
    Launch();
    BuildApp();
    tw->Seconds(1.2);
    // Saved at whole seconds: 2 s of the first day, then 1 s of the second.
    auto disk = DiskPrefs();
    EXPECT_NEAR(disk->GetFloat("toplamOynamaSuresi"), 3.0, 0.05);
    EXPECT_NEAR(disk->GetFloat("toplamGunlukOynamaSuresi"), 1.0, 0.05);
}

TEST_F(SessionTest, ASecondApplicationObjectRemovesItselfWithoutCountingASession) {
    Launch();
    AppManager& first = BuildApp();
    tw->Frames(2);
    // The test makes sense just when the first object persists, since the copy has to find it
    // alive.
    ASSERT_TRUE(first.object().keptAcrossLoads());
    auto copy = world().CreateObject("AppObjCopy");
    copy->setTag("appObj");
    // The copy stays inactive until its tag and both components are in place, so it starts as a
    // complete application object and takes the same path as a real second one.
    copy->SetActive(false);
    copy->AddComponent<VeriGonderme>();
    copy->AddComponent<AppManager>();
    copy->SetActive(true);
    tw->Frames(1);
    // The handle tests false once its object has been destroyed.
    EXPECT_FALSE(copy) << "the copy should be gone";
    // One launch has been counted. A copy that ran the bookkeeping before removing itself would
    // have made this 2.
    EXPECT_EQ(world().prefs().GetInt("oturum"), 1);
    EXPECT_EQ(world().FindAllWithTag("appObj").size(), 1u);
    EXPECT_EQ(AppManager::Bul(world()), &first);
}

TEST_F(SessionTest, ADumpListsTheManagersFieldsInTheirDeclarationOrder) {
    Launch();
    BuildApp();
    engine::JsonValue dump = engine::JsonValue::Parse(engine::DumpWorld(world()));
    engine::JsonValue kept = dump["kept"];
    ASSERT_EQ(kept.Count(), 1u);
    engine::JsonValue fields;
    // The component is found by its type, so its position on the object does not matter. If there
    // were none, fields would stay empty and the comparison below would fail.
    for (size_t i = 0; i < kept[0]["components"].Count(); ++i)
        if (kept[0]["components"][i]["type"].AsString() == "AppManager") fields = kept[0]["components"][i]["fields"];
    // The comparison is exact, so adding, removing, renaming or moving a serialized field of the
    // manager means changing this list too.
    const std::vector<std::string> order = {"bodypanel",
                                            "bantPanel",
                                            "anacanvas",
                                            "bannerAdsImgObj",
                                            "acilisLoadingCanvas",
                                            "defaultReklamYuzdesi",
                                            "reklamyuzdesi",
                                            "reklamsayisi",
                                            "reklamsuresi",
                                            "currentreklamsuresi",
                                            "uygulamasaniyesi",
                                            "toplamOynamaSuresi",
                                            "toplamGunlukOynamaSuresi",
                                            "minpix",
                                            "checkbanneryuksekligi",
                                            "admbM",
                                            "vornaxM",
                                            "reklamFirmalariBanner",
                                            "reklamFirmalariGecis",
                                            "reklamFirmalariOdullu",
                                            "uygulamaAcildiMi",
                                            "odulluReklamiAcikMi",
                                            "isBackground",
                                            "country",
                                            "city",
                                            "region",
                                            "timezone",
                                            "text",
                                            "isPaused",
                                            "veriGonderme",
                                            "ipAddress",
                                            "timer",
                                            "acilisReklamiZamaniGectiMi",
                                            "acilisReklamiTimeout",
                                            "dontDestroyObjects"};
    // This check relies on the parsed object giving its keys in the order of the text and not
    // sorted.
    EXPECT_EQ(fields.Keys(), order);
}
