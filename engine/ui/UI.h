// The UI system of a World (frame step 7): lays out every root canvas (following screen size
// changes), routes this frame's pointer events to the topmost element under the pointer, then
// fills the screen draw list in painter's order: canvases by sorting order then creation,
// parents before children, siblings in order (only for a renderer, or once code asked for the
// list). Also resolves scripted clicks by object path.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/render/DrawList2D.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Pointer.h"

namespace engine {

class Canvas;
class Input;
struct PointerSample;

class UI : public System {
public:
    explicit UI(World& world);
    SystemOrder order() const override { return SystemOrder::UI; }
    void Layout() override;

    void AddCanvas(Canvas* c);
    void RemoveCanvas(Canvas* c);
    uint64_t NextCanvasOrder() { return ++canvasCounter_; }

    // What this frame's layout drew; also copied into the Renderer's ui2d() when one exists.
    // Without a renderer the list is filled from the first request on: that first request lays
    // out and fills it from the state at that moment.
    const DrawList2D& drawList();

    // The object of the topmost raycast graphic under a screen point (null: none), as of the
    // latest layout.
    SceneObject* Raycast(Vec2 screenPoint);
    // The centre of an active object's screen rectangle, by its path of names.
    std::optional<Vec2> ScreenCentreOf(const std::string& path);

    // The notice on screen that a page could not be opened (the device's failed opens), if any.
    SceneObject* notice() const { return notice_.get(); }
    static constexpr double kNoticeSeconds = 4;  // real time

private:
    void ShowFailedOpens();
    Ref<SceneObject> notice_;
    double noticeUntil_ = 0;

    struct HitTarget {
        Ref<Graphic> graphic;
        Vec2 clipMin, clipMax;
    };
    const std::vector<Canvas*>& RootCanvases();
    void Walk(bool draw);
    void Visit(SceneObject& o, const UiRect* parentRect, bool root, Vec2 clipMin, Vec2 clipMax, bool draw);
    void Route(const PointerSample& s);
    Component* HandlerAt(SceneObject* hit) const;
    template <class F> void Deliver(Component* handler, const char* what, F&& f);

    World& world_;
    Input& input_;  // systems live as long as their World
    std::vector<Ref<Canvas>> canvases_;
    uint64_t canvasCounter_ = 0;
    DrawList2D drawList_;
    std::vector<HitTarget> hits_;
    // Canvases below others that sort themselves, met during a walk and drawn at their order.
    struct Layer {
        Ref<SceneObject> object;
        UiRect parentRect;
        bool hasParentRect = false;
        Vec2 clipMin, clipMax;
        int order = 0;
    };
    std::vector<Layer> layers_;
    SceneObject* layerRoot_ = nullptr;  // the layer being walked now (not deferred again)
    void WalkLayersBelow(long long order, bool draw);
    std::vector<SceneObject*> childStack_;
    std::vector<Canvas*> roots_;
    bool hitsStale_ = true;
    bool drawListWanted_ = false;   // asked for without a renderer: fill it every layout
    bool drawListCurrent_ = false;  // filled by the latest walk that laid out the screen

    bool pressing_ = false;
    Ref<Component> pressed_;
    Vec2 pressPosition_, lastPosition_;
};

}  // namespace engine
