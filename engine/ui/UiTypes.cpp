// Every component type of the UI library, by name.
#include "engine/ui/UiTypes.h"

#include "engine/render/RenderTypes.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/FloatingJoystick.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

// Passes the render library's registration function to the registry before adding the UI
// components, so one call covers both sets; a UI component missing from this list is not
// registered here.
void RegisterUiTypes(TypeRegistry& types) {
    types.Include(RegisterRenderTypes);
    types.Add<Canvas>();
    types.Add<RectTransform>();
    types.Add<RawImage>();
    types.Add<UIImage>();
    types.Add<Text>();
    types.Add<Mask>();
    types.Add<Button>();
    types.Add<Slider>();
    types.Add<FloatingJoystick>();
}

}  // namespace engine
