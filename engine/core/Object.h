// Objects in the World's store and the generation-checked handles that refer to them.
// A handle to a destroyed object reads as empty; using an empty handle throws MissingReference.
// Handles are cheap values (world pointer, slot, generation); they never own anything.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace engine {

class World;
namespace detail {
struct StoreAccess;  // the scene builder's door into the store (StoreAccess.h)
}

class MissingReference : public std::runtime_error {
public:
    explicit MissingReference(const std::string& what) : std::runtime_error(what) {}
};

// Base of everything the World stores: scene objects and their components.
class Object {
public:
    virtual ~Object() = default;
    World& world() const { return *world_; }
    uint32_t slot() const { return slot_; }
    uint32_t generation() const { return generation_; }
    // True once destruction was asked for (the memory goes at the end of the frame).
    bool destroyRequested() const { return destroyRequested_; }
    virtual const char* TypeName() const = 0;

private:
    friend class World;
    friend class SceneObject;
    World* world_ = nullptr;
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;
    bool destroyRequested_ = false;
};

// Looks a slot up in a World; defined by World.cpp so handles need not see World.
Object* LookupObject(const World* world, uint32_t slot, uint32_t generation);

template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { Assign(p); }
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>> Ref(const Ref<U>& o) { Assign(o.get()); }
    Ref(T& p) { Assign(&p); }

    T* get() const {
        if (!world_) return nullptr;
        Object* o = LookupObject(world_, slot_, generation_);
        return o ? static_cast<T*>(o) : nullptr;
    }
    T* operator->() const {
        T* p = get();
        if (!p) throw MissingReference(std::string("use of an empty reference to ") + Describe());
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    void reset() {
        world_ = nullptr;
        slot_ = generation_ = 0;
    }
    template <class U> Ref<U> as() const { return Ref<U>(dynamic_cast<U*>(get())); }

private:
    static const char* Describe() {
        if constexpr (requires { T::kTypeName; }) return T::kTypeName;
        else return "object";
    }
    void Assign(T* p) {
        if (!p) {
            reset();
            return;
        }
        const Object* o = p;
        world_ = &o->world();
        slot_ = o->slot();
        generation_ = o->generation();
    }
    const World* world_ = nullptr;
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;
};

}  // namespace engine
