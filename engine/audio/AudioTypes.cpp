// Every component type and asset loader of the audio library, by name.
#include "engine/audio/AudioTypes.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"

namespace engine {

void RegisterAudioTypes(TypeRegistry& types) {
    types.Add<AudioSource>();
    types.Add<AudioListener>();
    types.AddAssetLoader(AudioClip::kAssetType, [](World& world, const std::string& name) -> std::shared_ptr<Asset> {
        return AudioClip::Load(world, name);
    });
}

}  // namespace engine
