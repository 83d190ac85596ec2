// A neutral in-memory form of component fields, read and written through the Fields() list.
// Template copies go component -> FieldMap -> copy with references remapped; scene files go
// JSON -> FieldMap -> component; dumps go component -> FieldMap -> JSON.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Fields.h"

namespace engine {

struct FieldValue {
    enum class Kind { None, Bool, Int, Float, String, Vec2, Vec3, Quat, Color, Ref, Asset, List, Event };
    Kind kind = Kind::None;
    bool b = false;
    int64_t i = 0;
    double f = 0;
    std::string s;  // string value, asset name, or referenced component type
    float v[4] = {0, 0, 0, 0};
    Object* ref = nullptr;  // a live object (copies)
    int64_t refId = -1;     // an object id of a scene file
    std::shared_ptr<Asset> asset;
    std::vector<FieldValue> list;
    struct EventEntry {
        Object* target = nullptr;
        int64_t targetId = -1;
        std::string targetType;
        std::string method;
        BindingArg arg;
        Object* argObject = nullptr;
        int64_t argObjectId = -1;
    };
    std::vector<EventEntry> events;
};

using FieldMap = std::vector<std::pair<std::string, FieldValue>>;

// Reads every field of a component into a FieldMap.
FieldMap ReadFields(Component& c);

struct WriteContext {
    // Resolves a reference value to a live object of the wanted kind; null leaves it empty.
    std::function<Object*(const FieldValue&, RefAccess&)> resolveRef;
    // Resolves an event target or object argument.
    std::function<Object*(Object* live, int64_t id, const std::string& type)> resolveEventObject;
    // Loads an asset by type and name.
    std::function<std::shared_ptr<Asset>(const std::string& type, const std::string& name)> loadAsset;
    // Reports a field that could not be set.
    std::function<void(const std::string& message)> warn;
};

// Writes the values present in the map into the component's fields (absent fields keep their values).
void WriteFields(Component& c, const FieldMap& values, const WriteContext& ctx);

}  // namespace engine
