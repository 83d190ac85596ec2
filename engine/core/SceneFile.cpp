// Scene and template files: JSON to objects built inactive without call-backs (all at once or in
// slices), template copies with references remapped into the copy, and JSON dumps of the live
// world. Malformed input gets a log line naming the file; what cannot be read is skipped.
#include "engine/core/SceneFile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <unordered_map>

#include "engine/core/Serialize.h"
#include "engine/core/StoreAccess.h"
#include "engine/core/World.h"
#include "engine/json/JsonValue.h"
#include "engine/platform/Logger.h"

namespace engine {

using nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

// Converts between JSON text and live objects, in both directions. When reading, Parse flattens
// the document into a list with parents before children, BuildSome creates and links objects a
// slice at a time, and component fields are written only after the last node, so a reference may
// point to an object further down the file. CopyTree works in the same two passes, with a map from
// original to copy in place of file ids. DumpWorld describes the live world with paths for
// references, while ObjectToSceneJson writes ids that the reader can resolve again. Nodes and
// pending fields point into the parsed document, so it must stay unchanged until the fields are
// applied.
bool ReadText(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Numbers of a file are checked before conversion: a value past the target type's range would be
// undefined behaviour, so it reads as absent and the caller keeps its default.
std::optional<float> FloatOf(const json& j) {
    if (!j.is_number()) return std::nullopt;
    double d = j.get<double>();
    // The comparison is made in double, before narrowing: 1e39 is finite there but above the
    // largest float, so it reads as absent.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
    return static_cast<float>(d);
}

// Accepts whole numbers however they are written: 3 and 3.0 both give 3, while 3.5 gives nothing.
// The default range is that of a 32-bit int; callers reading ids or event arguments pass a wider
// one.
std::optional<int64_t> WholeOf(const json& j, int64_t min = std::numeric_limits<int32_t>::min(),
                               int64_t max = std::numeric_limits<int32_t>::max()) {
    if (j.is_number_integer()) {
        // Tested while still unsigned, because a value above the int64 range would turn negative
        // in the conversion below and could pass the range check.
        if (j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(max)) return std::nullopt;
        int64_t i = j.get<int64_t>();
        if (i < min || i > max) return std::nullopt;
        return i;
    }
    if (!j.is_number()) return std::nullopt;
    double d = j.get<double>();
    // Phrased as a negated "in range" so that NaN, which fails both comparisons, is rejected too.
    if (!(d >= static_cast<double>(min) && d <= static_cast<double>(max)) || d != std::floor(d)) return std::nullopt;
    return static_cast<int64_t>(d);
}

// All or nothing: [1, 2] or [1, "x", 3] gives the whole fallback, never a mix of old and new
// components. Elements after the third are ignored.
Vec3 ToVec3(const json& j, Vec3 fallback) {
    if (!j.is_array() || j.size() < 3) return fallback;
    auto x = FloatOf(j[0]), y = FloatOf(j[1]), z = FloatOf(j[2]);
    if (!x || !y || !z) return fallback;
    return {*x, *y, *z};
}

// Leaves out untouched on failure. ValueFromJson calls this on each string it reads, so the strict
// length and '#' tests are what keep ordinary text from turning into a colour.
bool ParseHexColor(const std::string& s, float out[4]) {
    if (s.size() != 7 && s.size() != 9) return false;
    if (s[0] != '#') return false;
    unsigned v = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        int d = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (d < 0) return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    // Six digits get an opaque alpha appended, so both forms unpack alike: "#ff8000" becomes
    // 0xff8000ff, giving 1, about 0.5, 0 and 1.
    if (s.size() == 7) v = (v << 8) | 0xff;
    out[0] = ((v >> 24) & 0xff) / 255.0f;
    out[1] = ((v >> 16) & 0xff) / 255.0f;
    out[2] = ((v >> 8) & 0xff) / 255.0f;
    out[3] = (v & 0xff) / 255.0f;
    return true;
}

// An argument out of every numeric range the bound operations take is dropped (logged).
BindingArg ArgFromJson(const json& j, int64_t& objectId, const std::function<void(const std::string&)>& warn) {
    BindingArg a;
    // -1 means no object. A real id is only passed back here, because the object it names is
    // looked up later, when the fields are written.
    objectId = -1;
    constexpr int64_t kBig = int64_t{1} << 53;  // whole numbers a double still holds exactly
    if (j.is_boolean()) {
        a.kind = BindingArg::Kind::Bool;
        a.b = j.get<bool>();
    } else if (j.is_number()) {
        // f serves only as a range check; the argument keeps the full double. i is empty for
        // fractions and for whole numbers beyond 2^53.
        auto f = FloatOf(j);
        auto i = WholeOf(j, -kBig, kBig);
        if (!f) {
            warn("event argument out of range; ignored");
            return a;
        }
        a.kind = j.is_number_integer() ? BindingArg::Kind::Int : BindingArg::Kind::Float;
        a.f = j.get<double>();
        // Both number forms are filled whatever the kind. A fraction is cut toward zero (2.7 gives
        // 2, -2.7 gives -2), and the clamp comes before the cast because converting a double
        // outside the int64 range is undefined: 1e30 ends as 2^53.
        a.i = i ? *i
                : static_cast<int64_t>(
                      std::clamp(std::trunc(a.f), -static_cast<double>(kBig), static_cast<double>(kBig)));
    } else if (j.is_string()) {
        a.kind = BindingArg::Kind::String;
        a.s = j.get<std::string>();
    } else if (j.is_object() && j.contains("ref")) {
        auto id = WholeOf(j["ref"], 0, kBig);
        if (!id) {
            warn("event argument reference is not an id; ignored");
            return a;
        }
        a.kind = BindingArg::Kind::Object;
        objectId = *id;
    }
    return a;
}

}  // namespace

// JSON -> neutral field value.  Templates named in fields are loaded here.
static FieldValue ValueFromJson(World& world, const json& j) {
    FieldValue v;
    // Null, like an object with none of the known keys, comes back with the kind a fresh
    // FieldValue has.
    if (j.is_null()) return v;
    if (j.is_boolean()) {
        v.kind = FieldValue::Kind::Bool;
        v.b = j.get<bool>();
        return v;
    }
    // Above the int64 range the number is kept as a double, with some loss of precision, because
    // as an int64 it would wrap to a negative value.
    if (j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        v.kind = FieldValue::Kind::Float;
        v.f = j.get<double>();
        return v;
    }
    if (j.is_number_integer()) {
        v.kind = FieldValue::Kind::Int;
        v.i = j.get<int64_t>();
        return v;
    }
    if (j.is_number()) {
        v.kind = FieldValue::Kind::Float;
        v.f = j.get<double>();
        return v;
    }
    if (j.is_string()) {
        v.kind = FieldValue::Kind::String;
        v.s = j.get<std::string>();
        float c[4];
        // Any string shaped like a hex colour becomes a Color, but v.s still holds the text as it
        // was written.
        if (ParseHexColor(v.s, c)) {
            v.kind = FieldValue::Kind::Color;
            for (int i = 0; i < 4; ++i) v.v[i] = c[i];
        }
        return v;
    }
    if (j.is_array()) {
        v.kind = FieldValue::Kind::List;
        // One to four numbers may be a vector or a colour, so they are stored twice: as list
        // elements and in v.v. One element that is not a number or does not fit a float leaves v.v
        // unfilled, while the list itself is kept.
        bool allNumbers = !j.empty() && j.size() <= 4;
        for (auto& e : j) {
            v.list.push_back(ValueFromJson(world, e));
            if (!e.is_number()) allNumbers = false;
        }
        for (size_t i = 0; allNumbers && i < j.size(); ++i) allNumbers = FloatOf(j[i]).has_value();
        if (allNumbers)
            for (size_t i = 0; i < j.size(); ++i) v.v[i] = *FloatOf(j[i]);
        return v;
    }
    if (j.is_object()) {
        // The keys are tested in order, so an object with both "ref" and "method" is read as a
        // reference.
        if (j.contains("ref")) {
            v.kind = FieldValue::Kind::Ref;
            // An unusable id becomes -1, which resolveRef in ApplyFields does not look up.
            v.refId = WholeOf(j["ref"], 0, std::numeric_limits<int64_t>::max() / 2).value_or(-1);
            if (j.contains("component")) v.s = j["component"].get<std::string>();
            return v;
        }
        if (j.contains("template")) {
            v.kind = FieldValue::Kind::Ref;
            // The template is resolved at once and stored as a live pointer, unlike "ref", which
            // stays a number until the objects of the file exist.
            v.ref = world.LoadTemplate(j["template"].get<std::string>());
            if (j.contains("component")) v.s = j["component"].get<std::string>();
            return v;
        }
        if (j.contains("method")) {
            v.kind = FieldValue::Kind::Event;
            FieldValue::EventEntry e;
            // -1 stands for no target, whether the key is missing or its value is not a usable id.
            e.targetId = j.contains("target")
                             ? WholeOf(j["target"], -1, std::numeric_limits<int64_t>::max() / 2).value_or(-1)
                             : -1;
            e.targetType = j.value("component", std::string());
            e.method = j["method"].get<std::string>();
            if (j.contains("arg"))
                e.arg = ArgFromJson(j["arg"], e.argObjectId, [&](const std::string& m) {
                    world.log().Warning("scene file: " + m + " (method " + LogValue(e.method, 80) + ")");
                });
            v.events.push_back(std::move(e));
            return v;
        }
    }
    return v;
}

// Accepts lists for vectors and colours, and lists of events for an event field.
static void Normalise(FieldValue& v) {
    // [{"method": "A"}, {"method": "B"}] becomes one Event value with two entries in file order.
    // An empty list, or one with a single element that is not an event, stays a List.
    if (v.kind != FieldValue::Kind::List) return;
    bool allEvents = !v.list.empty();
    for (auto& e : v.list)
        if (e.kind != FieldValue::Kind::Event) allEvents = false;
    if (allEvents) {
        FieldValue ev;
        ev.kind = FieldValue::Kind::Event;
        for (auto& e : v.list)
            for (auto& x : e.events) ev.events.push_back(x);
        v = std::move(ev);
    }
}

// State of one load, kept between BuildSome calls. It lives on the heap, so handing it from Parse
// to the SceneFile moves only the pointer, and the addresses into doc held by nodes and
// pendingFields stay good.
struct SceneFile::Impl {
    std::string name;
    std::string source;
    json doc;
    struct Node {
        const json* j;
        int parent;  // index in nodes, -1 for roots
        // Stays null when building failed, which makes BuildSome pass over the node's descendants.
        SceneObject* built = nullptr;
    };
    // In document order, a parent ahead of its children; BuildSome relies on this to find the
    // parent already handled.
    std::vector<Node> nodes;
    // First node not yet handled; this is where the next slice resumes.
    size_t nextBuild = 0;
    // Keeps the field pass to a single run, even if BuildSome is called again after finishing.
    bool fieldsDone = false;
    // From file id to built object. If an id appears twice, the object built last holds it.
    std::unordered_map<int64_t, SceneObject*> ids;
    std::vector<SceneObject*> roots;
    bool asTemplate = false;

    // An object A with child B, followed by a sibling C, becomes A with parent -1, B with parent 0
    // and C with parent -1. Entries that are not objects are dropped along with whatever they
    // contain.
    void Flatten(const json& arr, int parent) {
        if (!arr.is_array()) return;
        for (auto& o : arr) {
            if (!o.is_object()) continue;
            // Passed down as an index, not a pointer, because the recursion grows the vector and
            // may move its elements.
            int me = static_cast<int>(nodes.size());
            nodes.push_back({&o, parent});
            if (o.contains("children")) Flatten(o["children"], me);
        }
    }

    void Warn(World& w, const std::string& m) { w.log().Warning(source + ": " + m); }

    // Creates one object, without its children from the file, and queues its component fields. It
    // returns null when the template is missing and throws when a value such as "name" has the
    // wrong JSON type; BuildSome catches that and skips the object.
    SceneObject* BuildNode(World& world, Node& n) {
        const json& j = *n.j;
        SceneObject* o = nullptr;
        if (j.contains("instance")) {
            std::string tname = j["instance"].get<std::string>();
            SceneObject* t = world.LoadTemplate(tname);
            if (!t) {
                Warn(world, "template '" + tname + "' not found");
                return nullptr;
            }
            // The copy comes first, so the values read below override what the template set, and
            // keys missing from the file keep the template's values.
            o = CopyTree(world, *t);
        } else {
            o = detail::StoreAccess::NewObject(world, j.value("name", std::string("Object")));
        }
        if (j.contains("name")) o->setName(j["name"].get<std::string>());
        if (j.contains("tag")) o->setTag(j["tag"].get<std::string>());
        if (j.contains("layer")) {
            if (auto layer = WholeOf(j["layer"], 0, 31)) o->setLayer(static_cast<int>(*layer));
            else
                Warn(world, "layer of '" + LogValue(o->name(), 80) + "' is not a layer number from 0 to 31; kept " +
                                std::to_string(o->layer()));
        }
        if (j.contains("active")) detail::StoreAccess::SetActiveSelf(*o, j["active"].get<bool>());
        detail::StoreAccess::SetTemplate(*o, asTemplate);
        // Components: a Transform subclass replaces the plain transform; the n-th entry of a
        // type overrides the fields of the instance's n-th component of that type, if it has
        // one; others are added (so an object may carry several colliders, a compound).
        if (j.contains("components") && j["components"].is_array()) {
            // Counts the entries met so far for each type, which gives the n that selects the
            // component to override.
            std::map<std::string, int> seen;
            for (auto& c : j["components"]) {
                std::string type = c.value("type", std::string());
                if (type.empty()) continue;
                Component* existing = nullptr;
                int nth = seen[type]++;
                for (auto& have : o->components())
                    if (type == have->TypeName() && nth-- == 0) {
                        existing = have.get();
                        break;
                    }
                if (!existing) {
                    auto made = world.types().Create(type);
                    if (!made) {
                        Warn(world, "unknown component type '" + type + "' on '" + o->name() + "'");
                        continue;
                    }
                    if (auto* t = dynamic_cast<Transform*>(made.get())) {
                        // Ownership passes from the Component pointer to a Transform pointer. The
                        // release comes only after the cast has succeeded, so a component of
                        // another type stays owned by made.
                        made.release();
                        o->ReplaceTransform(std::unique_ptr<Transform>(t));
                        existing = &o->transform();
                    } else {
                        existing = &detail::StoreAccess::AddComponent(*o, std::move(made));
                    }
                }
                if (c.contains("enabled")) detail::StoreAccess::SetEnabled(*existing, c["enabled"].get<bool>());
                // Only queued here: a field may refer to an object that comes later in the file
                // and does not exist yet.
                pendingFields.push_back({existing, &c});
            }
        }
        // Taken after the component loop, because ReplaceTransform may have swapped the transform
        // and an earlier reference would mean the old one.
        Transform& t = o->transform();
        if (j.contains("position")) t.setLocalPosition(ToVec3(j["position"], t.localPosition()));
        if (j.contains("rotation")) {
            const json& r = j["rotation"];
            // Four elements are a quaternion in x, y, z, w order; anything else is tried as Euler
            // angles. An unusable quaternion keeps the current rotation, while unusable angles
            // give a default Vec3, not the current angles as position and scale do.
            if (r.is_array() && r.size() == 4) {
                auto x = FloatOf(r[0]), y = FloatOf(r[1]), z = FloatOf(r[2]), w = FloatOf(r[3]);
                if (x && y && z && w) t.setLocalRotation(Quat{*x, *y, *z, *w});
            } else {
                t.setLocalEulerAngles(ToVec3(r, {}));
            }
        }
        if (j.contains("scale")) t.setLocalScale(ToVec3(j["scale"], t.localScale()));
        if (j.contains("id")) {
            // For an instance, the id names the root of the copy; the objects inside it get no
            // file id and so cannot be referenced by one. Negative ids are refused, which keeps -1
            // free to mean none.
            if (auto id = WholeOf(j["id"], 0, std::numeric_limits<int64_t>::max() / 2)) ids[*id] = o;
            else Warn(world, "id of '" + LogValue(o->name(), 80) + "' is not a whole number; references to it fail");
        }
        return o;
    }

    struct PendingFields {
        Component* c;
        const json* j;
    };
    // Filled by BuildNode over many slices and consumed once by ApplyFields, in file order.
    std::vector<PendingFields> pendingFields;

    void Link(Node& n) {
        SceneObject* o = n.built;
        if (!o) return;
        if (n.parent < 0) {
            roots.push_back(o);
            return;
        }
        SceneObject* p = nodes[static_cast<size_t>(n.parent)].built;
        if (!p) {
            roots.push_back(o);
            return;
        }
        // Children are linked in file order after those an instance brought from its template; the
        // bake's Match depends on this order to pair them.
        detail::StoreAccess::Link(p, o);
    }

    // Runs after the last node is built, when ids is complete. Each queued entry is turned into
    // neutral values and handed to WriteFields, which calls back through ctx to turn references
    // into objects.
    void ApplyFields(World& world) {
        WriteContext ctx;
        ctx.resolveRef = [&](const FieldValue& v, RefAccess& acc) -> Object* {
            SceneObject* target = nullptr;
            // A template reference already carries its object, so it goes ahead of the id lookup.
            if (v.ref) target = dynamic_cast<SceneObject*>(v.ref);
            else if (v.refId >= 0) {
                auto it = ids.find(v.refId);
                if (it == ids.end()) {
                    Warn(world, "reference to unknown id " + std::to_string(v.refId));
                    // The reference becomes null after the warning, and the remaining fields are
                    // still processed.
                    return nullptr;
                }
                target = it->second;
            }
            if (!target) return v.ref;
            // A named component means the first one of exactly that type on the target. Without a
            // name, the choice is left to the field's own accessor.
            if (!v.s.empty()) {
                for (auto& c : target->components())
                    if (v.s == c->TypeName()) return c.get();
                Warn(world, "no component " + v.s + " on '" + target->name() + "'");
                return nullptr;
            }
            return acc.Resolve(target);
        };
        ctx.resolveEventObject = [&](Object* live, int64_t id, const std::string& type) -> Object* {
            if (live) return live;
            auto it = ids.find(id);
            // Unlike resolveRef, this gives null without a warning. An entry without a target
            // arrives with -1, which is never a key of ids.
            if (it == ids.end()) return nullptr;
            SceneObject* target = it->second;
            // No type, or "SceneObject", means the object itself; otherwise the first component of
            // that type is the target.
            if (type.empty() || type == "SceneObject") return target;
            for (auto& c : target->components())
                if (type == c->TypeName()) return c.get();
            return nullptr;
        };
        ctx.loadAsset = [&](const std::string& type, const std::string& name) { return world.LoadAsset(type, name); };
        for (auto& pf : pendingFields) {
            const json& c = *pf.j;
            if (!c.contains("fields") || !c["fields"].is_object()) continue;
            FieldMap map;
            for (auto& [k, val] : c["fields"].items()) {
                FieldValue fv = ValueFromJson(world, val);
                Normalise(fv);
                map.emplace_back(k, std::move(fv));
            }
            Component* comp = pf.c;
            // Set anew for each component so that a message names its type and object. comp is
            // captured by value because it is a local of this iteration.
            ctx.warn = [&, comp](const std::string& m) {
                Warn(world, std::string(comp->TypeName()) + " on '" + comp->object().name() + "': " + m);
            };
            WriteFields(*comp, map, ctx);
        }
        pendingFields.clear();
    }
};

SceneFile::SceneFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SceneFile::~SceneFile() = default;

// The path doubles as the source name, which prefixes later warnings and supplies the scene name
// when the file has none.
std::unique_ptr<SceneFile> SceneFile::Read(const std::string& path, Logger& log) {
    std::string text;
    if (!ReadText(path, text)) {
        log.Error("cannot read scene file " + path);
        return nullptr;
    }
    return Parse(text, path, log);
}

std::unique_ptr<SceneFile> SceneFile::Parse(const std::string& text, const std::string& source, Logger& log) {
    auto impl = std::make_unique<Impl>();
    impl->source = source;
    // Building walks the tree recursively; the depth limit of the JSON reader keeps it on the stack.
    if (!JsonValue::NestingWithin(text, JsonValue::kMaxDepth)) {
        log.Error("scene file " + source + " is nested deeper than " + std::to_string(JsonValue::kMaxDepth) +
                  " levels");
        return nullptr;
    }
    // Parsed with exceptions off, so a syntax error ends in the same log line and null result as a
    // document that is not an object.
    impl->doc = json::parse(text, nullptr, false);
    if (impl->doc.is_discarded() || !impl->doc.is_object()) {
        log.Error("scene file " + source + " is not a JSON object");
        return nullptr;
    }
    impl->name = impl->doc.value("name", std::string());
    if (impl->name.empty()) {
        // "scenes/level1.scene.json" gives "level1": the name is cut after the last slash and at
        // the first dot. Without a slash, npos + 1 wraps to 0 and the whole string is used.
        std::string base = source.substr(source.find_last_of('/') + 1);
        impl->name = base.substr(0, base.find('.'));
    }
    if (impl->doc.contains("objects")) impl->Flatten(impl->doc["objects"], -1);
    else if (impl->doc.contains("root")) {
        // A single "root" is wrapped in a list and stored in doc, not in a local, because the
        // nodes made by Flatten keep pointers into it. "root" is ignored when "objects" exists.
        json arr = json::array({impl->doc["root"]});
        impl->doc["objects"] = arr;
        impl->Flatten(impl->doc["objects"], -1);
    }
    return std::unique_ptr<SceneFile>(new SceneFile(std::move(impl)));
}

const std::string& SceneFile::name() const { return impl_->name; }
void SceneFile::SetBuildAsTemplate(bool on) { impl_->asTemplate = on; }

// Handles up to n more nodes and returns true once the fields are written as well. With 10 nodes
// and n = 4, three calls stop at 4, 8 and 10, and only the third returns true. The last call also
// runs the whole field pass, so it can take longer than the others.
bool SceneFile::BuildSome(World& world, size_t n) {
    Impl& m = *impl_;
    size_t end = std::min(m.nodes.size(), m.nextBuild + n);
    for (; m.nextBuild < end; ++m.nextBuild) {
        auto& node = m.nodes[m.nextBuild];
        // The skipped node stays unbuilt too, so one failed object drops its entire subtree as the
        // loop moves on.
        if (node.parent >= 0 && !m.nodes[static_cast<size_t>(node.parent)].built) continue;
        try {
            node.built = m.BuildNode(world, node);
        } catch (const std::exception& e) {
            // A failure costs this object and its descendants; its siblings and the rest of the
            // file still load.
            m.Warn(world, std::string("object skipped: ") + e.what());
            node.built = nullptr;
        }
        m.Link(node);
    }
    if (m.nextBuild < m.nodes.size()) return false;
    if (!m.fieldsDone) {
        try {
            // An exception here ends the field pass for the whole file: components later in the
            // queue keep the values they have. fieldsDone is set all the same, so the pass is not
            // repeated.
            m.ApplyFields(world);
        } catch (const std::exception& e) { m.Warn(world, std::string("fields: ") + e.what()); }
        m.fieldsDone = true;
    }
    return true;
}

void SceneFile::BuildAll(World& world) { BuildSome(world, impl_->nodes.size() + 1); }

float SceneFile::buildProgress() const {
    // Counts nodes handled, including skipped ones; an empty file counts as finished, which also
    // avoids dividing by zero.
    return impl_->nodes.empty() ? 1.0f : static_cast<float>(impl_->nextBuild) / impl_->nodes.size();
}

// Hands the list over and leaves none behind. Call it once building is complete, because Link adds
// roots while nodes are being built.
std::vector<SceneObject*> SceneFile::TakeRoots() { return std::move(impl_->roots); }

void SceneFile::ApplySceneSettings(World& world) {
    const json& d = impl_->doc;
    if (!d.contains("settings") || !d["settings"].is_object()) return;
    for (const auto& item : d["settings"].items()) {
        const std::string& k = item.key();
        const json& v = item.value();
        // Each handler is found by its key and gets the value as JSON text, so it has to parse
        // that itself. An unknown key is logged and the others still apply.
        if (auto* h = world.types().SceneSetting(k))
            world.Guard(nullptr, "scene setting", [&] { (*h)(world, v.dump()); });
        else world.log().Warning(impl_->source + ": unknown scene setting '" + k + "'");
    }
}

// Takes either a bare array or an object with a "scenes" array. Failures are logged and give an
// empty list. Entries that are not strings are dropped, so the later ones move up in the result.
std::vector<std::string> ReadSceneList(const std::string& path, Logger& log) {
    std::string text;
    std::vector<std::string> out;
    if (!ReadText(path, text)) {
        log.Error("cannot read scene list " + path);
        return out;
    }
    json j = json::parse(text, nullptr, false);
    const json* arr = &j;
    if (j.is_object() && j.contains("scenes")) arr = &j["scenes"];
    if (!arr->is_array()) {
        log.Error("scene list " + path + " is not a JSON array");
        return out;
    }
    for (auto& e : *arr)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

SceneObject* BuildTemplateFile(World& world, const std::string& path, const std::string& name) {
    auto file = SceneFile::Read(path, world.log());
    if (!file) return nullptr;
    // Has to come before BuildAll, because BuildNode reads the flag as it makes each object.
    file->SetBuildAsTemplate(true);
    file->BuildAll(world);
    auto roots = file->TakeRoots();
    if (roots.empty()) {
        world.log().Error("template file " + path + " has no object");
        return nullptr;
    }
    // A template is a single tree: the first root is kept and any others are destroyed at once.
    for (size_t i = 1; i < roots.size(); ++i) world.DestroyImmediate(roots[i]);
    // The given name is used only when the root's name is empty. A root without a "name" key is
    // already called "Object" and keeps that.
    roots[0]->setName(roots[0]->name().empty() ? name : roots[0]->name());
    return roots[0];
}

// ---------------------------------------------------------------- copies

static SceneObject* CopyNode(World& world, const SceneObject& src, SceneObject* parent,
                             std::unordered_map<const Object*, Object*>& map,
                             std::vector<std::pair<Component*, Component*>>& pairs) {
    SceneObject* o = detail::StoreAccess::NewObject(world, src.name());
    o->setTag(src.tag());
    o->setLayer(src.layer());
    detail::StoreAccess::SetActiveSelf(*o, src.activeSelf());
    // Recorded for objects here and for components below, so that CopyTree can later redirect
    // references to either kind.
    map[&src] = o;
    for (size_t i = 0; i < src.components().size(); ++i) {
        Component* sc = src.components()[i].get();
        if (sc->destroyRequested()) continue;
        Component* dc = nullptr;
        // Index 0 is the transform, and the new object already has a plain one. It is replaced
        // only when the original uses a subclass; if that type cannot be created, the plain
        // transform stays and receives the fields.
        if (i == 0) {
            if (std::string(sc->TypeName()) != Transform::kTypeName) {
                auto made = world.types().Create(sc->TypeName());
                if (auto* t = dynamic_cast<Transform*>(made.get())) {
                    made.release();
                    o->ReplaceTransform(std::unique_ptr<Transform>(t));
                }
            }
            dc = &o->transform();
        } else {
            auto made = world.types().Create(sc->TypeName());
            if (!made) {
                world.log().Warning(std::string("cannot copy component ") + sc->TypeName() + " of '" + src.name() +
                                    "'");
                continue;
            }
            dc = &detail::StoreAccess::AddComponent(*o, std::move(made));
        }
        detail::StoreAccess::SetEnabled(*dc, sc->enabled());
        map[sc] = dc;
        pairs.emplace_back(sc, dc);
    }
    // Linked before descending and in source order, so the copy's children come out in the order
    // of the original's.
    if (parent) detail::StoreAccess::Link(parent, o);
    for (SceneObject* c : src.children())
        if (!c->destroyRequested()) CopyNode(world, *c, o, map, pairs);
    return o;
}

// Builds the whole copy first and writes fields second, because a field may refer to an object
// that is copied later. The returned root has no parent. Objects and components marked for
// destruction are left out.
SceneObject* CopyTree(World& world, const SceneObject& original) {
    std::unordered_map<const Object*, Object*> map;
    std::vector<std::pair<Component*, Component*>> pairs;
    SceneObject* root = CopyNode(world, original, nullptr, map, pairs);
    WriteContext ctx;
    ctx.resolveRef = [&](const FieldValue& v, RefAccess&) -> Object* {
        auto it = map.find(v.ref);
        // A reference from one object of the tree to another leads to the copied counterpart. One
        // that leads outside, or is null, is not in the map and is kept as it is.
        return it != map.end() ? it->second : v.ref;
    };
    ctx.resolveEventObject = [&](Object* live, int64_t, const std::string&) -> Object* {
        auto it = map.find(live);
        return it != map.end() ? it->second : live;
    };
    ctx.warn = [&](const std::string& m) { world.log().Warning("copy of '" + original.name() + "': " + m); };
    for (auto& [s, d] : pairs) {
        // Values travel in the same neutral form as those from a file, so copying needs no code
        // for individual component types.
        FieldMap values = ReadFields(*s);
        WriteFields(*d, values, ctx);
    }
    return root;
}

// ---------------------------------------------------------------- dumps

template <class J = json> static J RefJson(const Object* o) {
    if (!o) return nullptr;
    if (auto* so = dynamic_cast<const SceneObject*>(o)) return so->Path();
    // A component is written as its object's path, a colon and its type name, so it can be told
    // from the object itself.
    if (auto* c = dynamic_cast<const Component*>(o)) return c->object().Path() + ":" + c->TypeName();
    return nullptr;
}

// Shared by the world dump and the scene writer; J decides whether object keys keep insertion
// order or are sorted. References come out as paths, which is why SceneObjectJson handles fields
// of kind Ref itself before calling this.
template <class J = json> static J ValueJson(const FieldValue& v) {
    switch (v.kind) {
        case FieldValue::Kind::None: return nullptr;
        case FieldValue::Kind::Bool: return v.b;
        case FieldValue::Kind::Int: return v.i;
        case FieldValue::Kind::Float: return v.f;
        case FieldValue::Kind::String: return v.s;
        case FieldValue::Kind::Vec2: return J::array({v.v[0], v.v[1]});
        case FieldValue::Kind::Vec3: return J::array({v.v[0], v.v[1], v.v[2]});
        case FieldValue::Kind::Quat: {
            // Written as three Euler angles, not four quaternion components, the same form a scene
            // file accepts for "rotation".
            Vec3 e = Quat{v.v[0], v.v[1], v.v[2], v.v[3]}.EulerAngles();
            return J::array({e.x, e.y, e.z});
        }
        case FieldValue::Kind::Color: return J::array({v.v[0], v.v[1], v.v[2], v.v[3]});
        case FieldValue::Kind::Ref: return RefJson<J>(v.ref);
        case FieldValue::Kind::Asset: return v.asset ? J(v.asset->name()) : J(nullptr);
        case FieldValue::Kind::List: {
            J a = J::array();
            for (auto& e : v.list) a.push_back(ValueJson<J>(e));
            return a;
        }
        case FieldValue::Kind::Event: {
            J a = J::array();
            for (auto& e : v.events) a.push_back({{"target", RefJson<J>(e.target)}, {"method", e.method}});
            return a;
        }
    }
    return nullptr;
}

// Dumps keep the order of each component's field list (its declaration order).
static ojson DumpObject(const SceneObject& o) {
    ojson j;
    j["name"] = o.name();
    j["tag"] = o.tag();
    j["layer"] = o.layer();
    j["activeSelf"] = o.activeSelf();
    j["active"] = o.activeInHierarchy();
    // The dump gives position(), whereas the scene-file writer below uses localPosition(), so the
    // two outputs are not interchangeable.
    Vec3 p = o.transform().position();
    j["position"] = ojson::array({p.x, p.y, p.z});
    ojson comps = ojson::array();
    for (auto& c : o.components()) {
        if (c->destroyRequested()) continue;
        ojson cj;
        cj["type"] = c->TypeName();
        cj["enabled"] = c->enabled();
        ojson fields = ojson::object();
        for (auto& [k, v] : ReadFields(*c)) fields[k] = ValueJson<ojson>(v);
        cj["fields"] = fields;
        comps.push_back(cj);
    }
    j["components"] = comps;
    ojson kids = ojson::array();
    for (SceneObject* c : o.children())
        if (!c->destroyRequested()) kids.push_back(DumpObject(*c));
    j["children"] = kids;
    return j;
}

// Roots of the active scene and kept objects go into separate lists; those marked for destruction
// are left out at each level.
std::string DumpWorld(World& world) {
    ojson j;
    j["scene"] = world.activeScene().name;
    j["buildIndex"] = world.activeScene().buildIndex;
    j["frame"] = world.time().frameCount();
    j["time"] = world.time().time();
    ojson objs = ojson::array();
    for (SceneObject* r : world.activeScene().roots)
        if (!r->destroyRequested()) objs.push_back(DumpObject(*r));
    j["objects"] = objs;
    ojson kept = ojson::array();
    for (SceneObject* r : world.keptObjects())
        if (!r->destroyRequested()) kept.push_back(DumpObject(*r));
    j["kept"] = kept;
    return j.dump(1);
}

// Scene-file JSON of a tree: plain objects, references inside the tree by id, outside by nothing.
static json SceneObjectJson(const SceneObject& o, int& nextId, std::unordered_map<const SceneObject*, int>& ids) {
    json j;
    // Expects AssignIds to have numbered the whole tree already; for an unknown object, operator[]
    // would insert an id of 0.
    j["id"] = ids[&o];
    j["name"] = o.name();
    // Tag, layer, active and enabled are written only when they differ from the usual value, which
    // keeps the file short.
    if (o.tag() != "Untagged") j["tag"] = o.tag();
    if (o.layer() != 0) j["layer"] = o.layer();
    if (!o.activeSelf()) j["active"] = false;
    const Transform& t = o.transform();
    // Local values, matching the setters used in BuildNode. The rotation has three elements, so
    // the reader takes it as Euler angles and not as a quaternion.
    Vec3 p = t.localPosition(), e = t.localEulerAngles(), s = t.localScale();
    j["position"] = json::array({p.x, p.y, p.z});
    j["rotation"] = json::array({e.x, e.y, e.z});
    j["scale"] = json::array({s.x, s.y, s.z});
    json comps = json::array();
    for (size_t i = 0; i < o.components().size(); ++i) {
        Component& c = *o.components()[i];
        if (c.destroyRequested()) continue;
        // A plain transform is fully covered by the three keys above. A subclass is still listed
        // so that its type and extra fields survive, without the three local values repeated.
        if (i == 0 && std::string(c.TypeName()) == Transform::kTypeName) continue;
        json cj;
        cj["type"] = c.TypeName();
        if (!c.enabled()) cj["enabled"] = false;
        json fields = json::object();
        for (auto& [k, v] : ReadFields(c)) {
            if (i == 0 && (k == "localPosition" || k == "localRotation" || k == "localScale")) continue;
            if (v.kind == FieldValue::Kind::Ref) {
                auto* so = dynamic_cast<const SceneObject*>(v.ref);
                auto* co = dynamic_cast<const Component*>(v.ref);
                const SceneObject* target = so ? so : (co ? &co->object() : nullptr);
                // The root of a template is written by name, in the form ValueFromJson passes to
                // LoadTemplate. This test comes before the id lookup because such a target
                // normally lies outside the tree.
                if (target && target->isTemplate() && !target->parent()) {
                    fields[k] = {{"template", target->name()}};
                    continue;
                }
                auto it = target ? ids.find(target) : ids.end();
                // The target is null or outside this tree, so the field is left out and the
                // component keeps its own default when loaded.
                if (it == ids.end()) continue;
                json r = {{"ref", it->second}};
                // Names the component so that resolveRef picks it again, not just the object that
                // carries it.
                if (co) r["component"] = co->TypeName();
                fields[k] = r;
                continue;
            }
            fields[k] = ValueJson(v);
        }
        cj["fields"] = fields;
        comps.push_back(cj);
    }
    if (!comps.empty()) j["components"] = comps;
    json kids = json::array();
    for (SceneObject* c : o.children())
        if (!c->destroyRequested()) kids.push_back(SceneObjectJson(*c, nextId, ids));
    if (!kids.empty()) j["children"] = kids;
    return j;
}

static void AssignIds(const SceneObject& o, int& nextId, std::unordered_map<const SceneObject*, int>& ids) {
    // Parent first: starting at 42, an object with two leaf children takes 42, 43 and 44 and
    // leaves nextId at 45. Children marked for destruction are numbered too, so the written ids
    // may have gaps but do not repeat.
    ids[&o] = nextId++;
    for (SceneObject* c : o.children()) AssignIds(*c, nextId, ids);
}

std::string ObjectToSceneJson(const SceneObject& o, int& nextId) {
    std::unordered_map<const SceneObject*, int> ids;
    // The whole tree is numbered before anything is written, so a reference to a later object
    // already finds its id. The map is new for each call: objects written by separate calls count
    // as outside each other, while nextId carries on for the caller.
    AssignIds(o, nextId, ids);
    return SceneObjectJson(o, nextId, ids).dump();
}

}  // namespace engine
