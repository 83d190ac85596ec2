// Component fields to and from the neutral FieldMap, through each component's Fields() list.
// Values of the wrong kind are reported through the context's warn and leave the field as it
// was; references and assets are resolved only by the caller's context.
#include "engine/core/Serialize.h"

#include <cmath>
#include <limits>

#include "engine/core/SceneObject.h"

namespace engine {

namespace {

// Turns one component into a FieldMap: the component's Fields() calls back once per field, and
// each overload tags a fresh FieldValue with its kind and appends it. Writer is the counterpart
// that takes such values back in. Numbers widen on the way out (int to int64_t, float to double),
// so the map needs only one Int and one Float kind.
class Reader final : public FieldVisitor {
public:
    FieldMap out;
    // Entries keep the order of the visit, and names are not checked for duplicates; Writer::Find
    // answers with the first match.
    void Put(const char* name, FieldValue v) { out.emplace_back(name, std::move(v)); }
    void Field(const char* n, bool& x) override {
        FieldValue v;
        v.kind = FieldValue::Kind::Bool;
        v.b = x;
        Put(n, v);
    }
    void Field(const char* n, int& x) override {
        FieldValue v;
        v.kind = FieldValue::Kind::Int;
        v.i = x;
        Put(n, v);
    }
    void Field(const char* n, float& x) override {
        FieldValue v;
        v.kind = FieldValue::Kind::Float;
        v.f = x;
        Put(n, v);
    }
    void Field(const char* n, double& x) override {
        FieldValue v;
        v.kind = FieldValue::Kind::Float;
        v.f = x;
        Put(n, v);
    }
    void Field(const char* n, std::string& x) override {
        FieldValue v;
        v.kind = FieldValue::Kind::String;
        v.s = x;
        Put(n, v);
    }
    void Field(const char* n, Vec2& x) override {
        FieldValue v;
        v.kind = FieldValue::Kind::Vec2;
        v.v[0] = x.x;
        v.v[1] = x.y;
        Put(n, v);
    }
    void Field(const char* n, Vec3& x) override {
        FieldValue v;
        v.kind = FieldValue::Kind::Vec3;
        v.v[0] = x.x;
        v.v[1] = x.y;
        v.v[2] = x.z;
        Put(n, v);
    }
    void Field(const char* n, Quat& x) override {
        FieldValue v;
        v.kind = FieldValue::Kind::Quat;
        v.v[0] = x.x;
        v.v[1] = x.y;
        v.v[2] = x.z;
        v.v[3] = x.w;
        Put(n, v);
    }
    void Field(const char* n, Color& x) override {
        FieldValue v;
        v.kind = FieldValue::Kind::Color;
        v.v[0] = x.r;
        v.v[1] = x.g;
        v.v[2] = x.b;
        v.v[3] = x.a;
        Put(n, v);
    }
    void Field(const char* n, RefAccess& r) override {
        FieldValue v;
        v.kind = FieldValue::Kind::Ref;
        v.ref = r.Get();
        Put(n, v);
    }
    void Field(const char* n, AssetAccess& a) override {
        FieldValue v;
        v.kind = FieldValue::Kind::Asset;
        v.asset = a.Get();
        // The name travels beside the pointer, so a consumer that writes text need not touch the
        // asset itself.
        v.s = v.asset ? v.asset->name() : "";
        Put(n, v);
    }
    void Field(const char* n, ListAccess& l) override {
        FieldValue v;
        v.kind = FieldValue::Kind::List;
        for (size_t i = 0; i < l.Size(); ++i) {
            // Each element gets its own Reader, so the names given inside the list never reach the
            // outer map. Only the first value an element visits is kept; an element that visits
            // nothing becomes a None value, which keeps the later indices in place.
            Reader sub;
            l.VisitElement(i, sub);
            v.list.push_back(sub.out.empty() ? FieldValue{} : std::move(sub.out.front().second));
        }
        Put(n, v);
    }
    void Field(const char* n, Event& e) override {
        FieldValue v;
        v.kind = FieldValue::Kind::Event;
        // An entry whose target is null is still written, with an empty type name, so the number
        // and order of entries survive.
        for (auto& en : e.entries) {
            FieldValue::EventEntry x;
            x.target = en.target.get();
            x.targetType = x.target ? x.target->TypeName() : "";
            x.method = en.method;
            x.arg = en.arg;
            x.argObject = en.arg.object.get();
            v.events.push_back(std::move(x));
        }
        Put(n, v);
    }
};

// Fills fields from values. With a map it looks each field up by name; with a single value, used
// for list elements, every name gets that same value. A field absent from the map is skipped
// silently, while a value that does not fit is reported through Warn.
class Writer final : public FieldVisitor {
public:
    Writer(const FieldValue* single, const FieldMap* map, const WriteContext& ctx)
        : single_(single), map_(map), ctx_(ctx) {}

    const FieldValue* Find(const char* name) const {
        // In single mode the name does not matter, so map_ may be null here and must not be
        // reached.
        if (single_) return single_;
        for (auto& [k, v] : *map_)
            if (k == name) return &v;
        return nullptr;
    }
    void Warn(const char* name, const char* what) const {
        if (ctx_.warn) ctx_.warn(std::string("field '") + name + "': " + what);
    }
    // Common path of the bool, int, float and double fields: Int, Float and Bool convert to one
    // another through a double, so true written to an int field gives 1. The range check is left
    // to the caller. False means out was not set.
    bool Number(const char* name, double& out) const {
        const FieldValue* v = Find(name);
        if (!v) return false;
        switch (v->kind) {
            case FieldValue::Kind::Int: out = static_cast<double>(v->i); return true;
            case FieldValue::Kind::Float: out = v->f; return true;
            case FieldValue::Kind::Bool: out = v->b ? 1 : 0; return true;
            default: Warn(name, "expected a number"); return false;
        }
    }
    // Fills n floats from a vector kind or a list. On false, out may be partly written, so callers
    // assign their field only on true.
    bool Vector(const char* name, int n, float* out) const {
        const FieldValue* v = Find(name);
        if (!v) return false;
        if (v->kind == FieldValue::Kind::Vec2 || v->kind == FieldValue::Kind::Vec3 ||
            v->kind == FieldValue::Kind::Quat || v->kind == FieldValue::Kind::Color) {
            // The kind need not match n: unused slots of v default to 0, so a Vec2 of (3, 4) read
            // with n = 3 gives (3, 4, 0), and a longer vector loses its tail.
            for (int i = 0; i < n; ++i) out[i] = v->v[i];
            return true;
        }
        // A list may hold more than n numbers, up to 4, and the extra ones are ignored: [1, 2, 3]
        // with n = 2 gives 1 and 2.
        if (v->kind == FieldValue::Kind::List && static_cast<int>(v->list.size()) >= n && v->list.size() <= 4) {
            for (int i = 0; i < n; ++i) {
                const FieldValue& e = v->list[static_cast<size_t>(i)];
                if (e.kind == FieldValue::Kind::Int) out[i] = static_cast<float>(e.i);
                else if (e.kind == FieldValue::Kind::Float && std::fabs(e.f) <= std::numeric_limits<float>::max())
                    out[i] = static_cast<float>(e.f);
                else {
                    Warn(name, "expected numbers");
                    return false;
                }
            }
            return true;
        }
        Warn(name, "expected a vector");
        return false;
    }
    void Field(const char* n, bool& x) override {
        double d;
        if (Number(n, d)) x = d != 0;
    }
    // Values past the field's range keep the default (a cast would be undefined behaviour).
    void Field(const char* n, int& x) override {
        double d;
        if (!Number(n, d)) return;
        // The cast drops the fraction, so 2.9 becomes 2. NaN fails both comparisons and ends in
        // the warning too.
        if (d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()) x = static_cast<int>(d);
        else Warn(n, "number out of range for a whole-number field; default kept");
    }
    void Field(const char* n, float& x) override {
        double d;
        if (!Number(n, d)) return;
        if (std::fabs(d) <= std::numeric_limits<float>::max()) x = static_cast<float>(d);
        else Warn(n, "number out of range; default kept");
    }
    void Field(const char* n, double& x) override {
        double d;
        if (Number(n, d)) x = d;
    }
    void Field(const char* n, std::string& x) override {
        const FieldValue* v = Find(n);
        if (!v) return;
        if (v->kind == FieldValue::Kind::String) x = v->s;
        else if (v->kind == FieldValue::Kind::Int) x = std::to_string(v->i);
        else Warn(n, "expected text");
    }
    void Field(const char* n, Vec2& x) override {
        float f[2];
        if (Vector(n, 2, f)) x = {f[0], f[1]};
    }
    void Field(const char* n, Vec3& x) override {
        float f[3];
        if (Vector(n, 3, f)) x = {f[0], f[1], f[2]};
    }
    void Field(const char* n, Quat& x) override {
        const FieldValue* v = Find(n);
        if (!v) return;
        // Three numbers are read as angles and four as raw x, y, z, w, so this choice must come
        // before Vector, which would accept a Vec3 for n = 4 as well.
        bool three = v->kind == FieldValue::Kind::Vec3 || (v->kind == FieldValue::Kind::List && v->list.size() == 3);
        if (three) {
            float f[3];
            if (Vector(n, 3, f)) x = Quat::Euler(f[0], f[1], f[2]);
        }  // Euler degrees
        else {
            float f[4];
            // Normalized because four numbers from a file or from game code need not have unit
            // length.
            if (Vector(n, 4, f)) x = Quat{f[0], f[1], f[2], f[3]}.Normalized();
        }
    }
    void Field(const char* n, Color& x) override {
        const FieldValue* v = Find(n);
        if (!v) return;
        // Three components mean a colour without alpha, which becomes opaque: [1, 0, 0] gives (1,
        // 0, 0, 1).
        bool three = v->kind == FieldValue::Kind::Vec3 || (v->kind == FieldValue::Kind::List && v->list.size() == 3);
        if (three) {
            float f[3];
            if (Vector(n, 3, f)) x = {f[0], f[1], f[2], 1};
        } else {
            float f[4];
            if (Vector(n, 4, f)) x = {f[0], f[1], f[2], f[3]};
        }
    }
    void Field(const char* n, RefAccess& r) override {
        const FieldValue* v = Find(n);
        if (!v) return;
        // An explicit None clears the reference, unlike an absent field, which keeps it.
        if (v->kind == FieldValue::Kind::None) {
            r.Set(nullptr);
            return;
        }
        if (v->kind != FieldValue::Kind::Ref) {
            Warn(n, "expected a reference");
            return;
        }
        // Without a resolver the live pointer is used as it is; a value that carries just refId
        // then ends up null.
        Object* o = ctx_.resolveRef ? ctx_.resolveRef(*v, r) : v->ref;
        if (!r.Set(o)) {
            Warn(n, "referenced object has the wrong type");
            r.Set(nullptr);
        }
    }
    void Field(const char* n, AssetAccess& a) override {
        const FieldValue* v = Find(n);
        if (!v) return;
        if (v->kind == FieldValue::Kind::None || (v->kind == FieldValue::Kind::String && v->s.empty()) ||
            (v->kind == FieldValue::Kind::Asset && !v->asset)) {
            a.Set(nullptr);  // an empty asset field stays empty
            return;
        }
        // A live asset in the value wins; loading by name is tried only for a String value.
        std::shared_ptr<Asset> asset = v->asset;
        if (!asset && v->kind == FieldValue::Kind::String && ctx_.loadAsset)
            asset = ctx_.loadAsset(a.AssetType(), v->s);
        if (!asset) {
            // The joined message is a temporary that lives until the call returns, long enough
            // because Warn copies it into its own string.
            Warn(n, ("asset not found: " + v->s).c_str());
            return;
        }
        if (!a.Set(asset)) Warn(n, "asset has the wrong type");
    }
    void Field(const char* n, ListAccess& l) override {
        const FieldValue* v = Find(n);
        if (!v) return;
        if (v->kind != FieldValue::Kind::List) {
            Warn(n, "expected a list");
            return;
        }
        // The list takes the length of the value, so an empty list empties the field. An element
        // whose value does not fit is reported and keeps what Resize left there.
        l.Resize(v->list.size());
        for (size_t i = 0; i < v->list.size(); ++i) {
            Writer sub(&v->list[i], nullptr, ctx_);
            l.VisitElement(i, sub);
        }
    }
    void Field(const char* n, Event& e) override {
        const FieldValue* v = Find(n);
        if (!v) return;
        if (v->kind != FieldValue::Kind::Event) {
            Warn(n, "expected an event");
            return;
        }
        // The stored entries replace the present ones; nothing is merged. The kind check above
        // must come first, so that a wrong value leaves the event untouched.
        e.entries.clear();
        for (auto& x : v->events) {
            Event::Entry en;
            Object* t =
                ctx_.resolveEventObject ? ctx_.resolveEventObject(x.target, x.targetId, x.targetType) : x.target;
            en.target = Ref<Object>(t);
            en.method = x.method;
            en.arg = x.arg;
            // The argument was copied whole, including its object, so an object argument has to be
            // resolved again or it would still refer to the source's object.
            if (x.arg.kind == BindingArg::Kind::Object) {
                Object* a =
                    ctx_.resolveEventObject ? ctx_.resolveEventObject(x.argObject, x.argObjectId, "") : x.argObject;
                en.arg.object = Ref<Object>(a);
            }
            // The entry is added even without a target, so the remaining entries keep their
            // positions.
            if (!t) Warn(n, ("event target not found for " + x.method).c_str());
            e.entries.push_back(std::move(en));
        }
    }

private:
    // One of single_ and map_ is set and the other is null; Find relies on it.
    const FieldValue* single_;
    const FieldMap* map_;
    // Held by reference and shared with the nested writers, so the context must outlive the whole
    // visit.
    const WriteContext& ctx_;
};

}  // namespace

FieldMap ReadFields(Component& c) {
    Reader r;
    c.Fields(r);
    // The move is explicit because out is a member, which a return statement would otherwise copy.
    return std::move(r.out);
}

// The component's field list drives the writing, so a map entry that matches no field is ignored
// without a warning.
void WriteFields(Component& c, const FieldMap& values, const WriteContext& ctx) {
    Writer w(nullptr, &values, ctx);
    c.Fields(w);
}

}  // namespace engine
