// Keeps what tools built while a scene ran: loads a scene file into a World, runs two frames,
// then writes each tool object's live children back into the file as plain objects.
// Limits: a tool that comes from a template instance (not listed in the file itself) is not baked.
#pragma once
#include <string>

namespace engine {

class World;

// toolType is the component type name that marks tool objects. Replaces the World's active
// scene. False with a reason in error; the file is untouched then.
bool BakeToolChildren(World& world, const std::string& scenePath, const std::string& toolType, std::string* error);

}  // namespace engine
