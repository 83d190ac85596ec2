// Touch sounds of the squeezable slime: a press and a release sound at a random pitch, and a
// squish while dragging whose pitch follows the drag length of the last dragging frame.
#pragma once
#include <memory>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/render/Material.h"

class Touch : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "Touch";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;
    void Bindings(engine::BindingVisitor& b) override;
    void OnUpdate() override;

    void MaterialInsert(int matcount);
    void SlimeDokunulabilir() { SlimeDokunulabilirMi = true; }
    void SlimeDokunulamaz() { SlimeDokunulabilirMi = false; }

    // Element 0 squish, 1 release, 2 press; each means the first source on that element's object.
    std::vector<engine::Ref<engine::AudioSource>> audioArr;
    std::vector<std::shared_ptr<engine::Material>> matArr;
    bool SlimeDokunulabilirMi = true;
    engine::Vec2 delta{};

private:
    engine::AudioSource* Ses(size_t k) const;
    engine::Vec2 lastPos{};
};
