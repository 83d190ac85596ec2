// Telemetry events as the services stand-in decoded them, over real loopback HTTP: the wire
// text, olay and ilk_giris handling, the stamped fields, the cipher over multi-byte text,
// failures of every kind and a burst of a thousand events in one frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "TelemetryFixture.h"
#include "engine/platform/Prefs.h"
#include "wire/Events.h"
#include "wire/Wire.h"

using telemetry_test::kKey;
using telemetry_test::TelemetryFixture;

namespace {

// Keeps arrival order and repeats, so a caller can compare by position or gather the names into a
// multiset when order is not fixed.
std::vector<std::string> Olaylar(const std::vector<services::StoredEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.Field("olay"));
    return out;
}

// A failed decode is recorded as a non-fatal failure and gives "", so the caller carries on and
// its own size check has something to compare.
std::string Bytes(const std::string& base64) {
    auto raw = wire::Base64Decode(base64);
    EXPECT_TRUE(raw) << base64;
    return raw.value_or("");
}

}  // namespace

// ---- the wire text

TEST_F(TelemetryFixture, EventIsTheWholeRecordAsCompactJsonInDeclarationOrder) {
    // Comes before the record is filled: app is null until then, and BuildApp replaces
    // kullaniciVeri with a blank one.
    BuildApp();
    app->kullaniciVeri.ulke = "TR";
    app->kullaniciVeri.cihaz_kimligi = "abc123";
    app->kullaniciVeri.dil = "Turkish";
    app->kullaniciVeri.isletim_sistemi = "say \"hi\"\\path\nnext";  // needs escaping
    // Sent as "42": the fraction is cut off, where rounding would give "43".
    app->uygulamasaniyesi = 42.75f;
    // Goes through the scene facade, so the path from AdsManager to the application object is
    // covered too. The frame run by BuildApp is what lets the facade find that object.
    ads->SunucuyaTıklamaVerisiGonder(wire::EventText(wire::Event::WinPanelOpened));
    auto events = WaitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    const auto& e = events[0];

    // The stand-in's order is the wire order, and it has all 32 keys.
    ASSERT_EQ(e.fields.size(), wire::kTelemetryFieldCount);
    // Compared by position, so a key that merely moved fails here even though its value is right.
    for (size_t i = 0; i < e.fields.size(); ++i) EXPECT_EQ(e.fields[i].first, wire::TelemetryFieldNames()[i]);

    // The posted text, deciphered by hand: compact, every value a string, "" when unset.
    std::string expected =
        "{\"ulke\":\"TR\",\"tarih\":\"\",\"zaman_dilimi\":\"\",\"cihaz_kimligi\":\"abc123\","
        "\"uygulama_versiyonu\":\"\",\"paket_adi\":\"\",\"ilk_giris\":\"\",\"install\":\"\",\"level\":\"\","
        "\"test_cihazi\":\"\",\"isletim_sistemi\":\"say \\\"hi\\\"\\\\path\\nnext\",\"android_versiyonu\":\"\","
        "\"reklam_yuzdesi\":\"\",\"reklam_suresi\":\"\",\"uygulama_saniyesi\":\"42\",\"unity_editor\":\"\","
        "\"dil\":\"Turkish\",\"ip\":\"\",\"oturum\":\"\",\"olay\":\"Win Panel Acildi. \",\"sehir\":\"\","
        "\"bolge\":\"\",\"screen_width\":\"\",\"screen_height\":\"\",\"reklam_firmalari\":\"\","
        "\"uygulama_adi\":\"\",\"toplam_oynama_suresi\":\"0\",\"ilk_versiyon\":\"\",\"gun\":\"\","
        "\"cihaz_tarih\":\"" +
        e.Field("cihaz_tarih") +
        "\",\"onceki_giris_tarihi\":\"\","
        "\"toplam_gunluk_oynama_suresi\":\"0\"}";
    // The device time cannot be known in advance, so it was spliced in from the event; the rest of
    // the text is literal. A body that fails to decrypt becomes "<undecodable>", which cannot
    // match.
    EXPECT_EQ(wire::Decrypt(e.rawBody, kKey).value_or("<undecodable>"), expected);
    EXPECT_EQ(e.Field("isletim_sistemi"), "say \"hi\"\\path\nnext");

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/stat.php");
    EXPECT_EQ(requests[0].contentType, "application/json");

    // An event can be stored before its answer is back in the game, so the answer's log line is
    // counted only once nothing is in flight.
    Settle();
    EXPECT_EQ(LogCount("Sunucu cevabı: OK"), 1u);
}

// ---- olay and ilk_giris

TEST_F(TelemetryFixture, OlayIsSentOnceAndNeverLeaksIntoTheNextEvent) {
    BuildApp();
    app->SunucuyaVeriGonder(wire::EventText(wire::Event::Foreground));
    // Read straight after the call, with no frame in between: olay is cleared by the send itself,
    // not when the answer arrives.
    EXPECT_EQ(app->kullaniciVeri.olay, "");
    app->SunucuyaVeriGonder("");  // right after another event: an empty olay
    app->kullaniciVeri.olay = wire::EventText(wire::Event::Background);
    app->SunucuyaVeriGonder("");  // the empty name keeps what the record holds
    ads->SunucuyaTıklamaVerisiGonder(wire::EventText(wire::Event::AdmobBannerLoaded));
    EXPECT_EQ(app->kullaniciVeri.olay, "");
    app->kullaniciVeri.olay = "stale";
    app->SunucuyaVeriGonder("Explicit");  // a name replaces what the record holds
    EXPECT_EQ(app->kullaniciVeri.olay, "");

    auto events = WaitForEvents(5);
    ASSERT_EQ(events.size(), 5u);
    // Answers may come back in any order; the events were stored as they arrived.
    std::multiset<std::string> got;
    // A multiset keeps repeats. Had "Foreground" leaked into the second event, there would be two
    // of it and no "", which a check of membership alone could miss.
    for (const auto& o : Olaylar(events)) got.insert(o);
    EXPECT_EQ(got, (std::multiset<std::string>{wire::EventText(wire::Event::Foreground), "",
                                               wire::EventText(wire::Event::Background),
                                               wire::EventText(wire::Event::AdmobBannerLoaded), "Explicit"}));
}

TEST_F(TelemetryFixture, IlkGirisTravelsWithTheFirstEventOnly) {
    BuildApp();
    app->kullaniciVeri.ilk_giris = "1";  // as the first launch sets it at creation
    app->SunucuyaVeriGonder("first");
    EXPECT_EQ(app->kullaniciVeri.ilk_giris, "");
    // Waiting here puts the first event in the store before the second is sent, which is what
    // makes events[0] and events[1] below dependable.
    ASSERT_EQ(WaitForEvents(1).size(), 1u);
    app->SunucuyaVeriGonder("second");
    auto events = WaitForEvents(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Field("olay"), "first");
    EXPECT_EQ(events[0].Field("ilk_giris"), "1");
    EXPECT_EQ(events[1].Field("olay"), "second");
    EXPECT_EQ(events[1].Field("ilk_giris"), "");
}

TEST_F(TelemetryFixture, BlockedSendingStillStampsAndSpendsTheOneShotFields) {
    BuildApp();
    // The block stops the request only. The record is still stamped and its one-shot fields
    // cleared, as if the event had gone out.
    sender->veriGondermeEngelle = true;
    app->kullaniciVeri.ilk_giris = "1";
    // The clock is read on both sides of the call, so the stamp check holds even if the second
    // changes during it.
    const int64_t before = VeriGonderme::GetUnixTimestamp();
    app->SunucuyaVeriGonder("blocked");
    const int64_t after = VeriGonderme::GetUnixTimestamp();
    EXPECT_EQ(world().http().InFlight(), 0u);
    EXPECT_EQ(app->kullaniciVeri.olay, "");
    EXPECT_EQ(app->kullaniciVeri.ilk_giris, "");
    const int64_t stamped = std::stoll(app->kullaniciVeri.cihaz_tarih);
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
    // These frames give a request that was merely postponed the chance to show up before the count
    // is read.
    tw->Frames(5);
    EXPECT_EQ(server.RequestCount("/stat.php"), 0u);

    sender->veriGondermeEngelle = false;
    app->SunucuyaVeriGonder("open again");
    auto events = WaitForEvents(1);
    // Exactly one event: the blocked one was dropped, not queued until sending opened again.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Field("olay"), "open again");
    EXPECT_EQ(events[0].Field("ilk_giris"), "");  // the first-launch flag went with the blocked one
}

// ---- stamped fields

TEST_F(TelemetryFixture, StampsDeviceTimeAndWholeSecondsAtEachSend) {
    // The totals are in the prefs before the application object exists, so they are there whenever
    // it reads them. 125.99 is sent as "125" and 59.5 as "59".
    world().prefs().SetFloat("toplamOynamaSuresi", 125.99f);
    world().prefs().SetFloat("toplamGunlukOynamaSuresi", 59.5f);
    BuildApp();
    struct Case {
        float uygulamasaniyesi;
        const char* expected;
    };
    // Seconds are cut towards zero. The last row tells this from rounding down, which would turn
    // -1.5 into "-2". The expected texts must differ from one another, since they also serve as
    // event names.
    const Case cases[] = {{0.999f, "0"}, {7.9f, "7"}, {59.99f, "59"}, {3600.2f, "3600"}, {-1.5f, "-1"}};
    const int64_t before = VeriGonderme::GetUnixTimestamp();
    for (const Case& c : cases) {
        app->uygulamasaniyesi = c.uygulamasaniyesi;
        app->SunucuyaVeriGonder(c.expected);  // the name tells the events apart
    }
    auto events = WaitForEvents(std::size(cases));
    const int64_t after = VeriGonderme::GetUnixTimestamp();
    ASSERT_EQ(events.size(), std::size(cases));
    for (const auto& e : events) {
        SCOPED_TRACE(e.Field("olay"));
        // The name is the expected value, so each event carries its own expectation and arrival
        // order does not matter.
        EXPECT_EQ(e.Field("uygulama_saniyesi"), e.Field("olay"));
        EXPECT_EQ(e.Field("toplam_oynama_suresi"), "125");
        EXPECT_EQ(e.Field("toplam_gunluk_oynama_suresi"), "59");
        const std::string t = e.Field("cihaz_tarih");
        // An empty stamp has to stop here: all_of is true for an empty range, and stoll would
        // throw on it.
        ASSERT_FALSE(t.empty());
        // stoll accepts leading spaces, a sign and trailing text, so the digits are checked
        // separately.
        EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) << t;
        EXPECT_GE(std::stoll(t), before);
        EXPECT_LE(std::stoll(t), after);
    }
}

// ---- the cipher

TEST(VeriGondermeEncrypt, AddsTheCyclingKeyBytewiseAndWraps) {
    // The two halves differ only in the last byte. A key cycling after 16 bytes would give the
    // same result up to byte 30 and show itself at byte 31, where 'X' is added instead of 'f'.
    const std::string key32 = "0123456789abcdef0123456789abcdeX";  // last byte marks the cycle
    struct Case {
        const char* what;
        std::string input, key, expectedBytes;
    };
    std::string long33(33, 'A');  // byte 32 uses key byte 0 again
    std::string want33;
    // Byte 0 is 0x41 + 0x30 = 0x71, byte 31 is 0x41 + 0x58 = 0x99, and byte 32 is 0x71 again.
    for (size_t i = 0; i < 33; ++i) want33 += static_cast<char>('A' + key32[i % 32]);
    // 0xF0 + 0x20 = 0x110 leaves 0x10. For the Turkish letter, 0xC3 + 0x61 = 0x124 leaves 0x24,
    // and 0x96 + 0x62 = 0xF8 fits. The zero byte is built with a length because a plain "\0"
    // literal would convert to an empty string.
    const Case cases[] = {
        {"sum above 255 wraps", "\xF0", " ", "\x10"},
        {"0xFF + 0x01 is zero", "\xFF", "\x01", std::string(1, '\0')},
        {"key cycles past 32 bytes", long33, key32, want33},
        {"two bytes per Turkish letter", "\xC3\x96", "ab", "\x24\xF8"},
        {"empty input", "", key32, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = VeriGonderme::Encrypt(c.input, c.key);
        EXPECT_EQ(out, wire::Base64Encode(c.expectedBytes));
        // The cipher adds no padding or header: 33 bytes in are 33 bytes out, and empty input
        // stays empty.
        EXPECT_EQ(Bytes(out).size(), c.input.size());
    }
}

TEST_F(TelemetryFixture, NonAsciiEventNamesAreEncipheredOverTheirUtf8Bytes) {
    BuildApp();
    // The literal is split after \x96 because a hex escape takes in every hex digit that follows,
    // and the next letter, d, is one.
    const std::string name =
        "Admob \xC3\x96"
        "d\xC3\xBC"
        "ll\xC3\xBC reklam istegi";  // Admob Ödüllü reklam istegi
    // Three letters take two bytes where their ASCII look-alikes take one, hence 3 more. This
    // guards the test's own literal.
    ASSERT_EQ(name.size(), std::string("Admob Odullu reklam istegi").size() + 3);
    app->SunucuyaVeriGonder(name);
    auto events = WaitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Field("olay"), name);

    // Every posted byte is (text byte + key byte (i mod 32)) mod 256 over the UTF-8 text,
    // well past 32 bytes, and the letters' high bytes wrap past 255 somewhere.
    const std::string text = wire::Decrypt(events[0].rawBody, kKey).value_or("");
    const std::string posted = Bytes(events[0].rawBody);
    ASSERT_EQ(posted.size(), text.size());
    // More than 64 bytes means the 32-byte key has gone round twice and started a third time.
    ASSERT_GT(text.size(), 64u);
    int wrapped = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed, in which case 0xC3 would count as -61; the casts keep both
        // terms in 0 to 255.
        unsigned sum = static_cast<unsigned char>(text[i]) + static_cast<unsigned char>(kKey[i % 32]);
        EXPECT_EQ(static_cast<unsigned char>(posted[i]), sum % 256) << "byte " << i;
        wrapped += sum > 255;
    }
    // ASCII text cannot wrap with this key: '}' is 125 and the key's largest byte, 'f', is 102,
    // giving 227. A wrap therefore comes from a multi-byte letter, such as 0xC3 + 'a' = 195 + 97 =
    // 292.
    EXPECT_GT(wrapped, 0);
    EXPECT_NE(text.find(name), std::string::npos);
}

// ---- failures

struct FailureCase {
    // Also becomes the test's name suffix, so it must be unique among the cases.
    const char* what;
    services::Fault fault;
    // "" is found in any text, so a case that uses it checks that a line was logged but not its
    // wording.
    const char* errorPart;  // part of the logged error text
};

// Joins the fixture to gtest's parameter interface, so one TEST_P body can use both BuildApp and
// GetParam.
class TelemetryFailure : public TelemetryFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TelemetryFailure, GivesOneLogLineAndTheGameGoesOn) {
    BuildApp();
    server.SetFault("/stat.php", GetParam().fault);
    app->SunucuyaVeriGonder("lost");
    EXPECT_EQ(app->kullaniciVeri.olay, "");  // the send started; the event is gone
    const int64_t frameBefore = world().time().frameCount();
    Settle();
    EXPECT_GT(world().time().frameCount(), frameBefore);
    EXPECT_EQ(LogCount("Veri gönderme hatası: "), 1u);
    EXPECT_EQ(LogCount("/stat.php failed"), 0u) << "the failure is reported once, by the sender";
    EXPECT_NE(LineWith("Veri gönderme hatası: ").find(GetParam().errorPart), std::string::npos)
        << LineWith("Veri gönderme hatası: ");
    EXPECT_EQ(LogCount("Sunucu cevabı"), 0u);
    EXPECT_EQ(LogCount("Sunucu isteği başarısız"), 0u);

    // Nothing is retried; the next event goes out on its own. (A truncated answer still
    // followed a stored event: the fault cuts the answer, not the request.)
    const size_t stored = server.EventCount();
    server.ClearFaults();
    app->SunucuyaVeriGonder("next");
    auto events = WaitForEvents(stored + 1);
    // The wait above ends when the event is stored. Its answer must be in as well before the log
    // is counted for the last time.
    Settle();
    ASSERT_EQ(events.size(), stored + 1);
    EXPECT_EQ(events.back().Field("olay"), "next");
    // One request per send; a retry of the first would make it three.
    EXPECT_EQ(server.RequestCount("/stat.php"), 2u);
    EXPECT_EQ(LogCount("Veri gönderme hatası: "), 1u);
}

INSTANTIATE_TEST_SUITE_P(Faults, TelemetryFailure,
                         ::testing::Values(FailureCase{"error status", {.status = 503}, "503"},
                                           FailureCase{"reset", {.reset = true}, ""},
                                           FailureCase{"truncated answer", {.truncate = true}, ""}),
                         [](const auto& info) {
                             // gtest allows only letters, digits and underscores in these names,
                             // so "error status" becomes "error_status".
                             std::string n = info.param.what;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

TEST_F(TelemetryFixture, RefusedConnectionGivesOneLogLine) {
    // Noted while the server still runs, so that the address used below is one that was open and
    // is now closed.
    const int port = server.Port();
    server.Stop();  // nothing listens there any more
    world().settings().Set("statsUrl", "http://127.0.0.1:" + std::to_string(port));
    BuildApp();
    app->SunucuyaVeriGonder("refused");
    Settle();
    EXPECT_EQ(LogCount("Veri gönderme hatası: "), 1u);
    EXPECT_EQ(LogCount("/stat.php failed"), 0u);
    EXPECT_EQ(LogCount("Sunucu cevabı"), 0u);
}

TEST_F(TelemetryFixture, WrongKeyIsRefusedByTheServerAndNothingIsStored) {
    // Still 32 characters, so it passes the length check at start and the mismatch shows up only
    // at the server, which keeps kKey. Set before BuildApp, ahead of the sender's creation.
    world().settings().Set("cipherKey", "ffffffffffffffffffffffffffffffff");
    BuildApp();
    app->SunucuyaVeriGonder("unreadable");
    Settle();
    EXPECT_EQ(server.EventCount(), 0u);
    EXPECT_EQ(server.RequestCount("/stat.php"), 1u);
    EXPECT_EQ(LogCount("Veri gönderme hatası: "), 1u);
    EXPECT_NE(LineWith("Veri gönderme hatası: ").find("400"), std::string::npos);
}

TEST_F(TelemetryFixture, SendThatCannotStartKeepsOlayAndIlkGirisForTheNextEvent) {
    BuildApp();
    app->kullaniciVeri.ilk_giris = "1";
    // With the object inactive the send fails before any request is made. That is the difference
    // from a network failure, where the send has started and the event is spent.
    app->object().SetActive(false);  // the sender cannot run its routine
    app->SunucuyaVeriGonder("Kaçan olay");
    EXPECT_EQ(LogCount("Sunucu isteği başarısız: "), 1u);
    EXPECT_EQ(app->kullaniciVeri.olay, "Kaçan olay");
    EXPECT_EQ(app->kullaniciVeri.ilk_giris, "1");
    EXPECT_EQ(world().http().InFlight(), 0u);

    app->object().SetActive(true);
    // The empty name leaves olay alone, so the kept event goes out under its own name. Passing a
    // new name here would overwrite it.
    app->SunucuyaVeriGonder("");
    auto events = WaitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Field("olay"), "Kaçan olay");
    EXPECT_EQ(events[0].Field("ilk_giris"), "1");
}

TEST_F(TelemetryFixture, MissingKeyFailsAtStartWithoutARequest) {
    world().settings().Set("cipherKey", "");
    BuildApp();
    // Looked for before any send: the key's length is checked as the application object starts up.
    EXPECT_TRUE(world().log().Contains("cipherKey setting is not 32 characters"));
    app->SunucuyaVeriGonder("no key");
    EXPECT_EQ(LogCount("Sunucu isteği başarısız: "), 1u);
    EXPECT_EQ(app->kullaniciVeri.olay, "no key");
    // With nothing in flight this still runs frames, so a late request would be seen by the count
    // below.
    Settle();
    EXPECT_EQ(server.RequestCount("/stat.php"), 0u);
}

// ---- a burst

namespace {

// Raises n events from inside one frame's update, as a busy advert flow would.
class BurstSender : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "BurstSender";
    const char* TypeName() const override { return kTypeName; }
    void OnUpdate() override {
        // OnUpdate comes round every frame; without this latch each frame would send the whole
        // burst again.
        if (fired) return;
        fired = true;
        for (int i = 0; i < count; ++i) app->SunucuyaVeriGonder("burst " + std::to_string(i));
    }
    // Not owned. It must be set before the first update whenever count is above 0, because the
    // loop uses it unchecked.
    AppManager* app = nullptr;
    int count = 0;
    bool fired = false;
};

}  // namespace

TEST_F(TelemetryFixture, ThousandEventsInOneFrameAllArriveWithoutBlockingAFrame) {
    BuildApp();
    constexpr int kBurst = 1000;
    auto holder = world().CreateObject("Burst");
    BurstSender& burst = holder->AddComponent<BurstSender>();
    burst.app = app;
    burst.count = kBurst;
    tw->Frames(1);
    ASSERT_TRUE(burst.fired);
    engine::Http& http = world().http();
    // The frame handed every request over and waited for none of them.
    EXPECT_EQ(http.InFlight(), static_cast<size_t>(kBurst));

    int framesWithWorkInFlight = 0;
    // Both conditions are needed: the last event may be stored while its answer is still on the
    // way. The larger bound allows for a thousand exchanges.
    tw->RunUntil(
        [&] {
            if (server.EventCount() >= static_cast<size_t>(kBurst) && http.InFlight() == 0) return true;
            if (http.InFlight() > 0) ++framesWithWorkInFlight;
            return false;
        },
        40000, [&] { WaitForNetwork(); });
    Settle();
    // Admission is bounded per frame, so the burst spread over many frames that kept running.
    EXPECT_GE(framesWithWorkInFlight, kBurst / static_cast<int>(http.options().maxAdmitPerPoll));
    EXPECT_LE(http.stats().mostAdmittedInOnePoll, http.options().maxAdmitPerPoll);
    EXPECT_LE(http.stats().mostActive, http.options().maxActive);

    auto events = server.Events();
    ASSERT_EQ(events.size(), static_cast<size_t>(kBurst));
    std::set<std::string> names;
    for (const auto& e : events) names.insert(e.Field("olay"));
    // A thousand events with a thousand different names leaves no room for a lost or doubled one.
    EXPECT_EQ(names.size(), static_cast<size_t>(kBurst));
    EXPECT_TRUE(names.count("burst 0") && names.count("burst 999"));
    EXPECT_EQ(LogCount("Sunucu cevabı: OK"), static_cast<size_t>(kBurst));
    EXPECT_EQ(LogCount("Veri gönderme hatası"), 0u);
}
