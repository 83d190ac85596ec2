// The layout tool's designer overlay: keys, the field table and the text panel.
// Values change in fixed steps; the tool itself notices the change and rebuilds.
#include "Codes/layout/DaireselDiziciOverlay.h"

#include <memory>
#include <sstream>
#include <vector>

#include "Codes/layout/DaireselDiziciAyarlari.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace {

// One editable field: a float or an int member (neither: the shape), and its step.
struct Alan {
    // Shown in the panel, and its first two letters also decide the unused mark in Refresh.
    const char* name;
    // Pointers to members, so one table serves whichever tool is selected; a row sets at most one
    // of f and i.
    float DaireselDiziciAyarlari::*f;
    int DaireselDiziciAyarlari::*i;
    // Applied to float fields; int fields and the shape move by one whatever stands here.
    float step;
};

// Row order is both the order on the panel and what field_ indexes.
const Alan kAlanlar[] = {
    {"aktifSekil", nullptr, nullptr, 1},
    {"aciAraligi", &DaireselDiziciAyarlari::aciAraligi, nullptr, 1},
    {"yaricap", &DaireselDiziciAyarlari::yaricap, nullptr, 0.25f},
    {"kupGenislik", nullptr, &DaireselDiziciAyarlari::kupGenislik, 1},
    {"kupYukseklik", nullptr, &DaireselDiziciAyarlari::kupYukseklik, 1},
    {"kupDerinlik", nullptr, &DaireselDiziciAyarlari::kupDerinlik, 1},
    {"kupXAralik", &DaireselDiziciAyarlari::kupXAralik, nullptr, 0.25f},
    {"kupYAralik", &DaireselDiziciAyarlari::kupYAralik, nullptr, 0.25f},
    {"kupZAralik", &DaireselDiziciAyarlari::kupZAralik, nullptr, 0.25f},
    {"kareSatir", nullptr, &DaireselDiziciAyarlari::kareSatir, 1},
    {"kareSutun", nullptr, &DaireselDiziciAyarlari::kareSutun, 1},
    {"kareAralik", &DaireselDiziciAyarlari::kareAralik, nullptr, 0.25f},
};
constexpr int kAlanSayisi = static_cast<int>(sizeof(kAlanlar) / sizeof(kAlanlar[0]));
// Must equal the number of SekilTuru values, which have to stay consecutive from 0, because Step
// wraps around with it.
constexpr int kSekilSayisi = 6;

engine::RectTransform& MakeRect(engine::World& world, const std::string& name, engine::Transform* parent) {
    engine::Ref<engine::SceneObject> o = world.CreateObject(name, parent);
    // The cast relies on ReplaceTransform returning the RectTransform just handed over.
    return static_cast<engine::RectTransform&>(o->ReplaceTransform(std::make_unique<engine::RectTransform>()));
}

}  // namespace

int DaireselDiziciOverlay::fieldCount() { return kAlanSayisi; }

DaireselDiziciOverlay& DaireselDiziciOverlay::Ensure(engine::World& world) {
    // One overlay serves all tools of the world. A tool calls this on each press of the toggle
    // key; later presses find the existing overlay, and OnUpdate handles its visibility.
    if (auto* have = world.FindComponent<DaireselDiziciOverlay>()) return *have;
    engine::RectTransform& root = MakeRect(world, "DaireselDiziciOverlay", nullptr);
    engine::Canvas& canvas = root.object().AddComponent<engine::Canvas>();
    canvas.sortingOrder = 1000;  // above every game canvas
    canvas.referenceResolution = {1080, 1920};
    canvas.matchWidthOrHeight = 1;
    // Added after the canvas and the RectTransform, which OnCreate's panel hangs under.
    return root.object().AddComponent<DaireselDiziciOverlay>();
}

void DaireselDiziciOverlay::OnCreate() {
    // The panel sits in the upper-left corner and never catches the pointer, so play goes on.
    engine::RectTransform& panel = MakeRect(world(), "Panel", &transform());
    // Anchors and pivot all share the upper-left corner, so the position below reads as 20 to the
    // right and 20 down from it.
    panel.setAnchorMin({0, 1});
    panel.setAnchorMax({0, 1});
    panel.setPivot({0, 1});
    panel.setSizeDelta({760, 640});
    panel.setAnchoredPosition({20, -20});
    engine::UIImage& back = panel.object().AddComponent<engine::UIImage>();
    back.color = {0, 0, 0, 0.65f};
    back.raycastTarget = false;

    engine::RectTransform& label = MakeRect(world(), "Text", &panel);
    label.setAnchorMin({0, 0});
    label.setAnchorMax({1, 1});
    // With anchors stretched over the panel the size is relative to it: 760 x 640 less 30 each way
    // leaves 730 x 610 for the text.
    label.setSizeDelta({-30, -30});
    engine::Text& text = label.object().AddComponent<engine::Text>();
    text.fontSize = 30;
    text.color = engine::Color::White();
    text.raycastTarget = false;

    panel_ = panel.objectRef();
    text_ = engine::Ref<engine::Text>(&text);
}

void DaireselDiziciOverlay::OnUpdate() {
    engine::Input& input = world().GetSystem<engine::Input>();
    if (input.KeyDown(kToggleKey)) visible = !visible;
    // Only the panel is switched, not the overlay's own object, so OnUpdate keeps running and can
    // see the key that shows it again.
    if (panel_ && panel_->activeSelf() != visible) panel_->SetActive(visible);
    if (!visible) return;

    // Searched anew each frame, so no pointer to a destroyed tool is kept.
    std::vector<DaireselDiziciAyarlari*> tools = world().FindComponents<DaireselDiziciAyarlari>();
    if (input.KeyDown(kNextToolKey)) ++tool_;
    if (tools.empty()) {
        Refresh(nullptr, 0, 0);
        return;
    }
    // Brings tool_ back into range after a step past the end or after tools have gone: 3 with
    // three tools gives 0, 4 with two gives 0. Adding the size also covers a negative value.
    tool_ =
        ((tool_ % static_cast<int>(tools.size())) + static_cast<int>(tools.size())) % static_cast<int>(tools.size());
    DaireselDiziciAyarlari& tool = *tools[static_cast<size_t>(tool_)];

    // Adding the count less one steps back without going negative: with 12 rows, 0 goes to 11.
    if (input.KeyDown(kPreviousFieldKey)) field_ = (field_ + kAlanSayisi - 1) % kAlanSayisi;
    if (input.KeyDown(kNextFieldKey)) field_ = (field_ + 1) % kAlanSayisi;
    if (input.KeyDown(kDecreaseKey)) Step(tool, -1);
    if (input.KeyDown(kIncreaseKey)) Step(tool, +1);
    Refresh(&tool, tool_, static_cast<int>(tools.size()));
}

void DaireselDiziciOverlay::Step(DaireselDiziciAyarlari& tool, int direction) {
    // Nothing is clamped, so a size can reach 0 or below, which the box and the stepped pyramids
    // build as empty. The shape wraps instead: one down from 0 gives (-1 % 6 + 6) % 6 = 5.
    const Alan& a = kAlanlar[field_];
    if (a.f) tool.*a.f += a.step * static_cast<float>(direction);
    else if (a.i) tool.*a.i += direction;
    else
        tool.aktifSekil = static_cast<SekilTuru>(
            ((static_cast<int>(tool.aktifSekil) + direction) % kSekilSayisi + kSekilSayisi) % kSekilSayisi);
}

void DaireselDiziciOverlay::Refresh(DaireselDiziciAyarlari* tool, int toolIndex, int toolCount) {
    std::ostringstream s;
    if (!tool) {
        s << "No DaireselDizici in this scene\n" << kToggleKey << " hide";
    } else {
        // The index is shown from 1. The number of copies is the tool's child count, so children
        // it did not build are counted too.
        s << "DaireselDizici " << toolIndex + 1 << "/" << toolCount << " '" << tool->object().name()
          << "': " << tool->object().children().size() << " copies\n"
          << kPreviousFieldKey << "/" << kNextFieldKey << " field  " << kDecreaseKey << "/" << kIncreaseKey << " -/+  "
          << kNextToolKey << " next tool  " << kToggleKey << " hide\n";
        for (int k = 0; k < kAlanSayisi; ++k) {
            const Alan& a = kAlanlar[k];
            s << (k == field_ ? "> " : "  ") << a.name << "  ";
            if (a.f) s << tool->*a.f;
            else if (a.i) s << tool->*a.i;
            else s << SekilTuruName(tool->aktifSekil);
            // Matches the three kare fields, which no selectable shape uses; the kup names differ
            // in the second letter. A new field starting with "ka" would be marked as well.
            if (a.name[0] == 'k' && a.name[1] == 'a') s << "  (unused)";
            s << "\n";
        }
    }
    readout_ = s.str();
    // The text is kept in readout_ as well, so it is current even if the label is gone.
    if (text_) text_->text = readout_;
}
