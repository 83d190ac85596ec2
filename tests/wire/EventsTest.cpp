// The event vocabulary: every name the game can send is read back as the event that sent it, so
// no two rows shadow each other and the server's stage tables count each event once.
#include <gtest/gtest.h>

#include <set>

#include "wire/Events.h"

namespace {

// A name as the game would send it, with a sample for the variable parts.
std::string Sample(const wire::EventEntry& s) {
    switch (s.form) {
        case wire::EventForm::kExact: return wire::EventText(s.id);
        case wire::EventForm::kPrefix: return wire::EventText(s.id, "x7.png");
        case wire::EventForm::kJoined: return wire::EventText(s.id, "MainPanel", "Play");
    }
    return {};
}

TEST(EventVocabulary, EveryNameSentReadsBackAsItsOwnEvent) {
    for (const wire::EventEntry& s : wire::kEvents) {
        SCOPED_TRACE(std::string(s.key));
        auto back = wire::ParseEvent(Sample(s));
        ASSERT_TRUE(back.has_value()) << '"' << Sample(s) << '"';
        EXPECT_EQ(wire::Entry(*back).key, s.key) << '"' << Sample(s) << '"';
    }
}

TEST(EventVocabulary, TextsAreUniqueAndRowsFollowTheEnumeration) {
    std::set<std::string_view> texts;
    for (size_t i = 0; i < wire::kEvents.size(); ++i) {
        EXPECT_EQ(static_cast<size_t>(wire::kEvents[i].id), i) << wire::kEvents[i].key;
        EXPECT_TRUE(texts.insert(wire::kEvents[i].text).second) << "twice: \"" << wire::kEvents[i].text << '"';
    }
}

TEST(EventVocabulary, NamesAreBuiltAndReadAsTheServerSeesThem) {
    struct Case {
        std::string name;
        std::optional<wire::Event> expected;
    };
    const Case cases[] = {
        {"Win Panel Acildi. ", wire::Event::WinPanelOpened},  // the trailing blank belongs to it
        {"Win Panel Acildi.", std::nullopt},
        {"(Level 12) ", wire::Event::LevelPlayed},
        {"Vornax Gecis Tik. spring.png", wire::Event::VornaxInterstitialClickedFile},
        {"Vornax Gecis Yuklendi", wire::Event::VornaxInterstitialLoaded},
        {">Play", wire::Event::ButtonClicked},
        {"Consent info GMAInitialize > 1011", wire::Event::ConsentAtInitialize},  // not a click
        {"", wire::Event::Location},
        {"admob banner yuklendi", std::nullopt},  // letter case counts
    };
    for (const Case& c : cases) EXPECT_EQ(wire::ParseEvent(c.name), c.expected) << '"' << c.name << '"';
    EXPECT_EQ(wire::EventText(wire::Event::ButtonClicked, "MainPanel", "Play"), "MainPanel>Play");
    EXPECT_EQ(wire::EventText(wire::Event::LevelPlayed, "3) "), "(Level 3) ");
}

}  // namespace
