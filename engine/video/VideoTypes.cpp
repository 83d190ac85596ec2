// Every component type of the video library, by name.
#include "engine/video/VideoTypes.h"

#include "engine/audio/AudioTypes.h"
#include "engine/render/RenderTypes.h"
#include "engine/video/VideoPlayer.h"

namespace engine {

void RegisterVideoTypes(TypeRegistry& types) {
    types.Include(RegisterAudioTypes);
    types.Include(RegisterRenderTypes);
    types.Add<VideoPlayer>();
}

}  // namespace engine
