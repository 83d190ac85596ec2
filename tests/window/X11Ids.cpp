// The X window ids of an SDL window, apart from the rest: Xlib's macros (None, Bool...) would
// clash with the engine's names.
#include <SDL.h>
#include <SDL_syswm.h>

namespace windowtest {

bool X11Ids(SDL_Window* window, unsigned long& id, unsigned long& root) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    id = static_cast<unsigned long>(info.info.x11.window);
    root = static_cast<unsigned long>(DefaultRootWindow(info.info.x11.display));
    return true;
}

}  // namespace windowtest
