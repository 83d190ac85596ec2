// Bake of tool-made objects: pairs a scene file's objects with the live ones by name along the
// tree, replaces the "children" of each object carrying the tool component with its live children
// as plain objects, and keeps everything else of the document. New ids continue after the largest
// id in the file, so references elsewhere stay valid. Written through a temporary file.
#include "engine/core/SceneBake.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "engine/core/SceneFile.h"
#include "engine/core/World.h"

namespace engine {

using nlohmann::json;

namespace {

// Rewrites a scene file on disk from the state its objects reach in a running World. The file is
// parsed into a document and also loaded live; Match walks both side by side and collects pairs of
// JSON node and live object, then BakeToolChildren swaps the children of each paired node and
// saves the document. Pairs are raw pointers into both sides, so between Match and the swap no
// frame may run and no list of the document may be resized. Match does not descend into a tool
// node, so swapping one node's children cannot invalidate another pair.
struct Pair {
    json* node;
    SceneObject* object;
};

bool IsToolNode(const json& node, const std::string& toolType) {
    if (!node.contains("components") || !node["components"].is_array()) return false;
    for (const json& c : node["components"])
        if (c.is_object() && c.value("type", std::string()) == toolType) return true;
    return false;
}

// Only ever raises best, so the caller's starting value is the floor: ids 3, 17 and 8 at different
// depths give 17, and a file without ids leaves 0.
void MaxId(const json& arr, int64_t& best) {
    if (!arr.is_array()) return;
    for (const json& o : arr) {
        if (!o.is_object()) continue;
        if (o.contains("id") && o["id"].is_number_integer()) best = std::max(best, o["id"].get<int64_t>());
        if (o.contains("children")) MaxId(o["children"], best);
    }
}

// Walks one list of the file beside the live objects built from it. Live lists may hold more
// (a template instance's own children come first, objects made at run time come last).
void Match(World& world, const std::string& toolType, json& arr, const std::vector<SceneObject*>& live, size_t from,
           bool anyOrder, std::vector<Pair>& pairs, std::vector<std::string>& lost) {
    if (!arr.is_array()) return;
    // Keeps two nodes of the same name from claiming one live object: the first "Lamp" takes the
    // first match, the second takes the next.
    std::vector<bool> used(live.size(), false);
    size_t cursor = from;
    for (json& node : arr) {
        if (!node.is_object()) continue;
        SceneObject* tmpl = nullptr;
        if (node.contains("instance") && node["instance"].is_string())
            tmpl = world.LoadTemplate(node["instance"].get<std::string>());
        // Must follow the naming in SceneFile's BuildNode (own name, then the template's, then
        // "Object"), or unnamed nodes would not find their live object.
        std::string name = node.contains("name") && node["name"].is_string() ? node["name"].get<std::string>()
                           : tmpl                                            ? tmpl->name()
                                                                             : std::string("Object");
        SceneObject* found = nullptr;
        // Roots are searched from the start each time, because kept objects were moved behind the
        // scene's own. Child lists keep file order, so the search resumes after the last match; a
        // miss leaves the cursor alone, and later siblings can still be found.
        for (size_t k = anyOrder ? from : cursor; k < live.size(); ++k) {
            if (used[k] || live[k]->destroyRequested() || live[k]->name() != name) continue;
            used[k] = true;
            cursor = k + 1;
            found = live[k];
            break;
        }
        bool tool = IsToolNode(node, toolType);
        if (!found) {
            if (tool) lost.push_back(name);
            continue;
        }
        if (tool) {
            pairs.push_back({&node, found});
            continue;  // its children are replaced, not walked
        }
        if (node.contains("children")) {
            size_t skip = 0;
            // CopyTree leaves out template children marked for destruction, so they are not
            // counted: three children with one marked give a skip of 2.
            if (tmpl)
                for (SceneObject* c : tmpl->children()) skip += c->destroyRequested() ? 0 : 1;
            Match(world, toolType, node["children"], found->children(), skip, false, pairs, lost);
        }
    }
}

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

}  // namespace

bool BakeToolChildren(World& world, const std::string& scenePath, const std::string& toolType, std::string* error) {
    std::string text;
    {
        std::ifstream in(scenePath, std::ios::binary);
        if (!in) return Fail(error, "cannot read " + scenePath);
        std::ostringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    // With exceptions off, bad JSON yields a discarded value, which the next test rejects before
    // the World's scene is replaced.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
        return Fail(error, scenePath + " is not a scene file with an \"objects\" list");

    if (!world.LoadSceneFile(scenePath)) return Fail(error, "cannot load " + scenePath);
    // The first frame lets the tools build; the second lets late ones settle.
    world.Frame(1.0 / 60);
    world.Frame(1.0 / 60);

    std::vector<SceneObject*> roots = world.activeScene().roots;
    roots.insert(roots.end(), world.keptObjects().begin(), world.keptObjects().end());
    std::vector<Pair> pairs;
    std::vector<std::string> lost;
    Match(world, toolType, doc["objects"], roots, 0, true, pairs, lost);
    for (const std::string& name : lost)
        world.log().Warning("bake-layout: tool object '" + name + "' of " + scenePath +
                            " is gone after loading; not baked");
    if (pairs.empty()) return Fail(error, "no " + toolType + " found in " + scenePath);

    int64_t maxId = 0;
    MaxId(doc["objects"], maxId);
    // Shared by reference across the tools, so ids stay unique: with 41 as the largest id, the
    // first copy gets 42.
    int nextId = static_cast<int>(maxId + 1);
    size_t copies = 0, baked = 0;
    for (Pair& p : pairs) {
        const Behaviour* tool = nullptr;
        for (auto& c : p.object->components())
            if (!c->destroyRequested() && toolType == c->TypeName()) tool = dynamic_cast<const Behaviour*>(c.get());
        // A tool that never started has built nothing; replacing its children now could lose what
        // the file lists.
        if (!tool || !tool->started()) {
            world.log().Warning("bake-layout: the tool on '" + p.object->name() +
                                "' did not run (inactive?); left as it was");
            continue;
        }
        json kids = json::array();
        for (SceneObject* c : p.object->children()) {
            if (c->destroyRequested()) continue;
            kids.push_back(json::parse(ObjectToSceneJson(*c, nextId)));
            ++copies;
        }
        if (kids.empty()) p.node->erase("children");
        else (*p.node)["children"] = std::move(kids);
        ++baked;
    }
    if (baked == 0) return Fail(error, "no " + toolType + " in " + scenePath + " ran");

    const std::string tmp = scenePath + ".bake-tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << doc.dump(2) << "\n";
        // Flushing first makes buffered write errors show in the stream state tested next.
        out.flush();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            return Fail(error, "cannot write " + tmp);
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, scenePath, ec);
    if (ec) {
        // Copied before remove overwrites ec with its own result.
        std::string why = ec.message();
        std::filesystem::remove(tmp, ec);
        return Fail(error, "cannot replace " + scenePath + ": " + why);
    }
    world.log().Info("bake-layout: " + std::to_string(copies) + " copies of " + std::to_string(baked) +
                     " tool(s) written to " + scenePath);
    return true;
}

}  // namespace engine
