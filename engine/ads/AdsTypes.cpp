// Every component type of the advertising SDK, by name.
#include "engine/ads/AdsTypes.h"

#include "engine/ads/AdsDemo.h"
#include "engine/ui/UiTypes.h"

namespace engine {

void RegisterAdsTypes(TypeRegistry& types) {
    types.Include(RegisterUiTypes);
    types.Add<AdsDemo>();
}

}  // namespace engine
