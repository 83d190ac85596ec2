// Animal sounds: sesCal(index) plays one of the scene's clips once on the object's source.
#pragma once
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"

class HayvanSesCal : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "HayvanSesCal";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override { v("hayvanSesler", hayvanSesler); }
    void Bindings(engine::BindingVisitor& b) override { b("sesCal", &HayvanSesCal::sesCal); }
    // The source is looked up once and kept, so sesCal need not search on each call; sesCal still
    // tests it, because the object may have none.
    void OnCreate() override { kaynak = GetComponent<engine::AudioSource>(); }
    void sesCal(int index);

    // The position in this list is the index sesCal takes, so reordering entries changes which
    // sound a caller gets.
    std::vector<std::shared_ptr<engine::AudioClip>> hayvanSesler;

private:
    engine::Ref<engine::AudioSource> kaynak;
};
