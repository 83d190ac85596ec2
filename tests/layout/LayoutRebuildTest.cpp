// The layout tool's frame behaviour: the first-frame ring, shape keys with their double build,
// immediate clearing from the last child, change detection, bad settings, and the overlay.
#include "Codes/layout/DaireselDiziciOverlay.h"
#include "LayoutFixture.h"
#include "engine/ui/Graphic.h"

namespace layout_test {
namespace {

using engine::Behaviour;
using engine::FieldVisitor;

// Shared record of copies made and destroyed (each copy numbered in creation order).
class KopyaKaydi : public Behaviour {
public:
    static constexpr const char* kTypeName = "KopyaKaydi";
    const char* TypeName() const override { return kTypeName; }
    int created = 0;
    std::vector<int> destroyed;
};

// Sits on the template, so every copy reports to the record outside the copied tree.
class KopyaSayaci : public Behaviour {
public:
    static constexpr const char* kTypeName = "KopyaSayaci";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override { v("kayit", kayit); }
    void OnCreate() override {
        if (kayit) seq = kayit->created++;
    }
    void OnDestroy() override {
        if (kayit && seq >= 0) kayit->destroyed.push_back(seq);
    }
    Ref<KopyaKaydi> kayit;
    int seq = -1;
};

// Looks at the tool's children after every update of the frame.
class Gozcu : public Behaviour {
public:
    static constexpr const char* kTypeName = "Gozcu";
    const char* TypeName() const override { return kTypeName; }
    void OnLateUpdate() override {
        size_t live = 0;
        for (SceneObject* c : tool->children()) live += c->destroyRequested() ? 0 : 1;
        seen.push_back(tool->children().size() == live ? static_cast<int>(live) : -1);
    }
    Ref<SceneObject> tool;
    std::vector<int> seen;  // -1: a destroyed child was still listed
};

}  // namespace

// The tool copies its template with these on it.
void RegisterLayoutTestTypes(engine::TypeRegistry& types) {
    types.Add<KopyaKaydi>();
    types.Add<KopyaSayaci>();
    types.Add<Gozcu>();
}

namespace {

std::vector<int> Descending(int from, int to) {  // from down to `to`, both included
    std::vector<int> v;
    for (int i = from; i >= to; --i) v.push_back(i);
    return v;
}

class Rebuild : public LayoutFixture {
protected:
    KopyaKaydi* kayit = nullptr;
    Gozcu* gozcu = nullptr;
    void SetUp() override {
        LayoutFixture::SetUp();
        kayit = &tw->CreateObject("Kayit")->AddComponent<KopyaKaydi>();
        sablon->AddComponent<KopyaSayaci>().kayit = kayit;
        Ref<SceneObject> g = tw->CreateObject("Gozcu");
        gozcu = &g->AddComponent<Gozcu>();
        gozcu->tool = tool;
    }
    std::vector<int> Seqs() const {
        std::vector<int> v;
        for (SceneObject* c : tool->children()) v.push_back(c->GetComponent<KopyaSayaci>()->seq);
        return v;
    }
};

TEST_F(Rebuild, FirstFrameBuildsTheRingThenTheActiveShape) {
    dizici->aktifSekil = SekilTuru::Kup;
    Ref<SceneObject> foreign = tw->CreateObject("Eski", &tool->transform());
    tw.Frames(1);
    EXPECT_EQ(kayit->created, 18 + 27);              // the ring first, whatever the active shape says
    EXPECT_EQ(kayit->destroyed, Descending(17, 0));  // cleared from the last child to the first
    EXPECT_FALSE(foreign);                           // children it did not make go too
    ASSERT_EQ(Copies().size(), 27u);
    EXPECT_EQ(Seqs().front(), 18);
    tw.Frames(3);
    EXPECT_EQ(kayit->created, 45);  // nothing changed: no rebuild
}

struct KeyCase {
    const char* key;
    SekilTuru shape;
    int count;
};

class ShapeKeys : public Rebuild, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ShapeKeys, KeyReplacesTheLayoutBuildingTheNewShapeTwice) {
    const KeyCase k = GetParam();
    tw.Frames(2);
    ASSERT_EQ(kayit->created, 36);  // first-frame ring, then the ring again for the zeroed copies
    kayit->destroyed.clear();
    Tap(k.key);
    EXPECT_EQ(dizici->aktifSekil, k.shape);
    ASSERT_EQ(static_cast<int>(Copies().size()), k.count);
    // The ring goes, the shape is built, and once more when the changed shape is noticed;
    // Z keeps the ring, so there is nothing to notice.
    int builds = k.shape == SekilTuru::Daire ? 1 : 2;
    EXPECT_EQ(kayit->created, 36 + builds * k.count);
    std::vector<int> gone = Descending(35, 18);
    if (builds == 2)
        for (int s : Descending(36 + k.count - 1, 36)) gone.push_back(s);
    EXPECT_EQ(kayit->destroyed, gone);
    EXPECT_EQ(Seqs().front(), 36 + (builds - 1) * k.count);
    // Cleared at once: after this frame's updates only the new layout is listed.
    EXPECT_EQ(gozcu->seen.back(), k.count);
}

INSTANTIATE_TEST_SUITE_P(Keys, ShapeKeys,
                         ::testing::Values(KeyCase{"Z", SekilTuru::Daire, 18}, KeyCase{"C", SekilTuru::Kup, 27},
                                           KeyCase{"V", SekilTuru::Piramit, 14}, KeyCase{"B", SekilTuru::Koni, 36},
                                           KeyCase{"N", SekilTuru::IciBosPiramit, 13},
                                           KeyCase{"M", SekilTuru::UcgenPiramit, 28}));

TEST_F(Rebuild, SeveralKeysInOneFrameActInOrderAndTheLastWins) {
    tw.Frames(2);
    input().FeedKey("m", true);  // key names ignore case
    input().FeedKey("C", true);
    tw.Frames(1);
    EXPECT_EQ(dizici->aktifSekil, SekilTuru::UcgenPiramit);  // C is checked before M
    EXPECT_EQ(Copies().size(), 28u);
    EXPECT_EQ(kayit->created, 36 + 27 + 28 + 28);
    tw.Frames(2);  // held keys do not act again
    EXPECT_EQ(kayit->created, 36 + 27 + 28 + 28);
}

TEST_F(Rebuild, ComparedValuesRebuildOnTheNextFrameOthersDoNot) {
    tw.Frames(2);
    int before = kayit->created;
    dizici->kareSatir = 9;
    dizici->kareSutun = 9;
    dizici->kareAralik = 7;
    dizici->pref = tw->CreateObject("Baska");
    tw.Frames(2);
    EXPECT_EQ(kayit->created, before) << "square-grid fields and pref are not compared";

    dizici->pref = sablon;
    dizici->kupZAralik = 2.5f;  // compared even though the ring does not use it
    tw.Frames(1);
    EXPECT_EQ(kayit->created, before + 18);
    dizici->yaricap = 5;
    tw.Frames(1);
    EXPECT_EQ(kayit->created, before + 36);
    EXPECT_NEAR(Copies()[0]->transform().localPosition().x, 5, 1e-5f);
}

TEST_F(LayoutFixture, MissingOrSelfTemplateLogsOnceAndBuildsNothing) {
    dizici->pref = Ref<SceneObject>();
    dizici->aciAraligi = NAN;  // never equal to its saved copy: a rebuild every frame
    dizici->aktifSekil = SekilTuru::Kup;
    tw.Frames(5);
    EXPECT_TRUE(Copies().empty());
    EXPECT_EQ(tw->log().Count("pref is not set"), 1u);

    dizici->pref = tool;  // copying itself into itself would multiply without end
    dizici->aciAraligi = 20;
    tw.Frames(2);
    EXPECT_TRUE(Copies().empty());
    EXPECT_TRUE(tw->log().Contains("pref is this object or one of its parents"));

    dizici->pref = sablon;
    dizici->kupXAralik = 3;
    tw.Frames(1);
    EXPECT_EQ(Copies().size(), 27u);
}

TEST_F(LayoutFixture, LayoutPastTheCopyLimitIsRefusedWhole) {
    dizici->aktifSekil = SekilTuru::Kup;
    dizici->kupGenislik = 1000;
    dizici->kupDerinlik = 1000;
    dizici->kupYukseklik = 2;
    tw.Frames(1);
    EXPECT_TRUE(Copies().empty());
    EXPECT_TRUE(tw->log().Contains("more than 1000000 copies"));
    dizici->aktifSekil = SekilTuru::Daire;
    dizici->aciAraligi = 1e-5f;  // 36 million ring copies
    tw.Frames(1);
    EXPECT_TRUE(Copies().empty());
    dizici->aciAraligi = 90;
    tw.Frames(1);
    EXPECT_EQ(Copies().size(), 4u);
}

// ---------------------------------------------------------------- overlay

class Overlay : public LayoutFixture {
protected:
    DaireselDiziciOverlay* overlay() { return tw->FindComponent<DaireselDiziciOverlay>(); }
};

TEST_F(Overlay, ToggleKeyOpensThePanelAndKeysEditTheTool) {
    tw.Frames(2);
    EXPECT_EQ(overlay(), nullptr);  // nothing on screen until asked for
    Tap(DaireselDiziciOverlay::kToggleKey);
    ASSERT_NE(overlay(), nullptr);
    tw.Frames(1);
    const std::string& r = overlay()->readout();
    EXPECT_NE(r.find("'Dizici': 18 copies"), std::string::npos) << r;
    EXPECT_NE(r.find("> aktifSekil  Daire"), std::string::npos) << r;
    EXPECT_NE(r.find("  aciAraligi  20"), std::string::npos) << r;
    auto* text = overlay()->object().GetComponentInChildren<engine::Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, r);

    Tap(DaireselDiziciOverlay::kNextFieldKey);
    Tap(DaireselDiziciOverlay::kIncreaseKey);
    EXPECT_EQ(dizici->aciAraligi, 21);
    tw.Frames(1);
    EXPECT_EQ(Copies().size(), 17u);  // round(360 / 21) = 17, rebuilt on the next frame

    Tap(DaireselDiziciOverlay::kPreviousFieldKey);
    Tap(DaireselDiziciOverlay::kDecreaseKey);  // the shape wraps round to the last one
    EXPECT_EQ(dizici->aktifSekil, SekilTuru::UcgenPiramit);
    tw.Frames(1);
    EXPECT_EQ(Copies().size(), 28u);

    Tap(DaireselDiziciOverlay::kToggleKey);
    SceneObject* panel = overlay()->object().children().at(0);
    EXPECT_FALSE(panel->activeSelf());
    Tap(DaireselDiziciOverlay::kIncreaseKey);  // hidden: keys do nothing
    EXPECT_EQ(dizici->aktifSekil, SekilTuru::UcgenPiramit);
    Tap(DaireselDiziciOverlay::kToggleKey);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(tw->FindComponents<DaireselDiziciOverlay>().size(), 1u);  // never a second one
}

TEST_F(Overlay, NextToolKeyWalksTheTools) {
    Ref<SceneObject> second = tw->CreateObject("Ikinci");
    second->AddComponent<DaireselDizici>().pref = sablon;
    tw.Frames(2);
    Tap(DaireselDiziciOverlay::kToggleKey);
    tw.Frames(1);
    EXPECT_NE(overlay()->readout().find("1/2 'Dizici'"), std::string::npos);
    Tap(DaireselDiziciOverlay::kNextToolKey);
    EXPECT_NE(overlay()->readout().find("2/2 'Ikinci'"), std::string::npos);
    Tap(DaireselDiziciOverlay::kNextFieldKey);
    Tap(DaireselDiziciOverlay::kDecreaseKey);
    EXPECT_EQ(second->GetComponent<DaireselDizici>()->aciAraligi, 19);
    EXPECT_EQ(dizici->aciAraligi, 20);
}

}  // namespace
}  // namespace layout_test
