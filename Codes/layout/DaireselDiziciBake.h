// Keeps a designer's layout: runs a scene briefly so its DaireselDizici tools build, then writes
// each tool's current copies back into the scene file as plain objects in place of its children.
// Limits: a tool that comes from a template instance (not listed in the file itself) is not baked.
#pragma once
#include <string>

namespace engine {
class World;
}

// Loads scenePath into world (replacing its active scene), runs two frames and rewrites the file
// (through a temporary file, so a failed write leaves the old one). False with a reason in error.
bool BakeLayout(engine::World& world, const std::string& scenePath, std::string* error);
