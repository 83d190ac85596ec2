// Field reflection: every component lists its scene-settable fields once, in Fields(visitor).
// The same list serves the scene loader, template copying with reference remapping and dumps.
// Operations that scenes bind to buttons and events are listed the same way, in Bindings().
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class SceneObject;
class Component;
class World;

// Shared data loaded by name: textures, sprites, clips, materials, fonts.
class Asset {
public:
    virtual ~Asset() = default;
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    virtual const char* AssetType() const = 0;

private:
    std::string name_;
};

// Reads and writes one reference field without knowing its static type.
struct RefAccess {
    virtual ~RefAccess() = default;
    virtual Object* Get() const = 0;
    virtual bool Set(Object* o) = 0;                         // false when o has the wrong type
    virtual Object* Resolve(SceneObject* target) const = 0;  // the object or its component of the type
};

struct AssetAccess {
    virtual ~AssetAccess() = default;
    virtual std::shared_ptr<Asset> Get() const = 0;
    virtual bool Set(std::shared_ptr<Asset> a) = 0;
    virtual const char* AssetType() const = 0;
};

class FieldVisitor;
struct ListAccess {
    virtual ~ListAccess() = default;
    virtual size_t Size() const = 0;
    virtual void Resize(size_t n) = 0;
    virtual void VisitElement(size_t i, FieldVisitor& v) = 0;
};

// An argument given to a bound operation by a scene.
struct BindingArg {
    enum class Kind { None, Bool, Int, Float, String, Object } kind = Kind::None;
    bool b = false;
    int64_t i = 0;
    double f = 0;
    std::string s;
    Ref<Object> object;

    // The argument for an int or float operation, saturated at the type's range: a cast of a
    // value outside it would be undefined.
    int IntValue() const {
        constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
        if (kind == Kind::Float) return std::isfinite(f) ? static_cast<int>(std::clamp(f, lo, hi)) : 0;
        return static_cast<int>(
            std::clamp<int64_t>(i, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    float FloatValue() const {
        const double v = kind == Kind::Int ? static_cast<double>(i) : f;
        constexpr double big = std::numeric_limits<float>::max();
        return std::isfinite(v) ? static_cast<float>(std::clamp(v, -big, big)) : 0.0f;
    }
};

// A list of bound operations, as a button click or any scene event carries.
struct Event {
    struct Entry {
        Ref<Object> target;  // a component (or a scene object for SetActive)
        std::string method;
        BindingArg arg;
    };
    std::vector<Entry> entries;
    // Operations added by code run after the scene's entries.
    std::vector<std::function<void()>> listeners;
    void AddListener(std::function<void()> f) { listeners.push_back(std::move(f)); }
    void RemoveAllListeners() { listeners.clear(); }
    // Runs every entry and listener; errors are contained and logged by the World.
    void Invoke(World& world) const;
};

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;
    virtual void Field(const char* name, bool& v) = 0;
    virtual void Field(const char* name, int& v) = 0;
    virtual void Field(const char* name, float& v) = 0;
    virtual void Field(const char* name, double& v) = 0;
    virtual void Field(const char* name, std::string& v) = 0;
    virtual void Field(const char* name, Vec2& v) = 0;
    virtual void Field(const char* name, Vec3& v) = 0;
    virtual void Field(const char* name, Quat& v) = 0;
    virtual void Field(const char* name, Color& v) = 0;
    virtual void Field(const char* name, RefAccess& v) = 0;
    virtual void Field(const char* name, AssetAccess& v) = 0;
    virtual void Field(const char* name, ListAccess& v) = 0;
    virtual void Field(const char* name, Event& v) = 0;

    template <class T> void operator()(const char* name, T& v);
};

namespace detail {
template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type { using type = T; };
template <class T> struct IsAsset : std::false_type {};
template <class T> struct IsAsset<std::shared_ptr<T>> : std::is_base_of<Asset, T> { using type = T; };
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type { using type = T; };

Object* ResolveComponent(SceneObject* target, const std::function<bool(Object*)>& accepts);

template <class T> struct RefAccessImpl final : RefAccess {
    Ref<T>& r;
    explicit RefAccessImpl(Ref<T>& ref) : r(ref) {}
    Object* Get() const override { return r.get(); }
    bool Set(Object* o) override {
        if (!o) {
            r.reset();
            return true;
        }
        T* t = dynamic_cast<T*>(o);
        if (!t) return false;
        r = Ref<T>(t);
        return true;
    }
    Object* Resolve(SceneObject* target) const override {
        return ResolveComponent(target, [](Object* o) { return dynamic_cast<T*>(o) != nullptr; });
    }
};

template <class T> struct AssetAccessImpl final : AssetAccess {
    std::shared_ptr<T>& a;
    explicit AssetAccessImpl(std::shared_ptr<T>& p) : a(p) {}
    std::shared_ptr<Asset> Get() const override { return a; }
    bool Set(std::shared_ptr<Asset> v) override {
        if (!v) {
            a.reset();
            return true;
        }
        auto t = std::dynamic_pointer_cast<T>(v);
        if (!t) return false;
        a = t;
        return true;
    }
    const char* AssetType() const override { return T::kAssetType; }
};

template <class E> struct ListAccessImpl final : ListAccess {
    std::vector<E>& v;
    explicit ListAccessImpl(std::vector<E>& vec) : v(vec) {}
    size_t Size() const override { return v.size(); }
    void Resize(size_t n) override { v.resize(n); }
    void VisitElement(size_t i, FieldVisitor& vis) override;
};
}  // namespace detail

template <class T> void FieldVisitor::operator()(const char* name, T& v) {
    if constexpr (detail::IsRef<T>::value) {
        detail::RefAccessImpl<typename detail::IsRef<T>::type> acc(v);
        Field(name, static_cast<RefAccess&>(acc));
    } else if constexpr (detail::IsAsset<T>::value) {
        detail::AssetAccessImpl<typename detail::IsAsset<T>::type> acc(v);
        Field(name, static_cast<AssetAccess&>(acc));
    } else if constexpr (detail::IsVector<T>::value && !std::is_same_v<typename detail::IsVector<T>::type, bool>) {
        detail::ListAccessImpl<typename detail::IsVector<T>::type> acc(v);
        Field(name, static_cast<ListAccess&>(acc));
    } else if constexpr (std::is_enum_v<T>) {
        int tmp = static_cast<int>(v);
        Field(name, tmp);
        v = static_cast<T>(tmp);
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, int>) {
        int tmp = static_cast<int>(v);
        Field(name, tmp);
        v = static_cast<T>(tmp);
    } else {
        Field(name, v);
    }
}

template <class E> void detail::ListAccessImpl<E>::VisitElement(size_t i, FieldVisitor& vis) { vis("", v[i]); }

// Collects the operations a component offers to scene bindings.
class BindingVisitor {
public:
    using Call = std::function<void(Component&, const BindingArg&)>;
    virtual ~BindingVisitor() = default;
    virtual void Operation(const char* name, Call call) = 0;

    template <class T> void operator()(const char* name, void (T::*m)()) {
        Operation(name, [m](Component& c, const BindingArg&) { (static_cast<T&>(c).*m)(); });
    }
    template <class T> void operator()(const char* name, void (T::*m)(int)) {
        Operation(name, [m](Component& c, const BindingArg& a) { (static_cast<T&>(c).*m)(a.IntValue()); });
    }
    template <class T> void operator()(const char* name, void (T::*m)(float)) {
        Operation(name, [m](Component& c, const BindingArg& a) { (static_cast<T&>(c).*m)(a.FloatValue()); });
    }
    template <class T> void operator()(const char* name, void (T::*m)(bool)) {
        Operation(name, [m](Component& c, const BindingArg& a) { (static_cast<T&>(c).*m)(a.b || a.i != 0); });
    }
    template <class T> void operator()(const char* name, void (T::*m)(std::string)) {
        Operation(name, [m](Component& c, const BindingArg& a) { (static_cast<T&>(c).*m)(a.s); });
    }
    template <class T> void operator()(const char* name, void (T::*m)(const std::string&)) {
        Operation(name, [m](Component& c, const BindingArg& a) { (static_cast<T&>(c).*m)(a.s); });
    }
    template <class T, class U> void operator()(const char* name, void (T::*m)(Ref<U>)) {
        Operation(name, [m](Component& c, const BindingArg& a) {
            (static_cast<T&>(c).*m)(Ref<U>(dynamic_cast<U*>(a.object.get())));
        });
    }
};

}  // namespace engine
