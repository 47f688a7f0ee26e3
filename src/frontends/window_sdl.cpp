/*
 * Loads the SDL library at run time and fills a table of function pointers from it; the caller
 * gets a complete table or none. take looks up one symbol, load_sdl opens a library and chains the
 * lookups, and sdl_functions keeps the result of a single load for the whole process.
 */
#include "frontends/window_sdl.hpp"

#include <dlfcn.h>

namespace frontends {

namespace {

// F is deduced from the table's field, so the untyped address gets the type of the SDL prototype
// the field was declared with.
template <class F>
bool take(void* library, const char* name, F& function, std::string& error) {
    function = reinterpret_cast<F>(::dlsym(library, name));
    if (!function) error = std::string(name) + " is not in the library";
    return function != nullptr;
}

}  // namespace

std::optional<SdlFunctions> load_sdl(const char* library, std::string& error) {
    // RTLD_NOW makes an unresolved function fail here instead of at a later call; RTLD_LOCAL keeps
    // the library's symbols out of the lookups of libraries loaded afterwards.
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error = why ? why : std::string(library) + " cannot be opened";
        return std::nullopt;
    }
    SdlFunctions f{};
    // The chain stops at the first symbol that is missing, so error names that one.
    const bool all = take(handle, "SDL_SetHint", f.SetHint, error) && take(handle, "SDL_Init", f.Init, error) &&
                     take(handle, "SDL_Quit", f.Quit, error) && take(handle, "SDL_GetError", f.GetError, error) &&
                     take(handle, "SDL_GetDisplayUsableBounds", f.GetDisplayUsableBounds, error) &&
                     take(handle, "SDL_CreateWindow", f.CreateWindow, error) &&
                     take(handle, "SDL_DestroyWindow", f.DestroyWindow, error) &&
                     take(handle, "SDL_SetWindowMinimumSize", f.SetWindowMinimumSize, error) &&
                     take(handle, "SDL_GetWindowSurface", f.GetWindowSurface, error) &&
                     take(handle, "SDL_UpdateWindowSurface", f.UpdateWindowSurface, error) &&
                     take(handle, "SDL_MapRGB", f.MapRGB, error) && take(handle, "SDL_FillRect", f.FillRect, error) &&
                     take(handle, "SDL_LockSurface", f.LockSurface, error) &&
                     take(handle, "SDL_UnlockSurface", f.UnlockSurface, error) &&
                     take(handle, "SDL_StartTextInput", f.StartTextInput, error) &&
                     take(handle, "SDL_StopTextInput", f.StopTextInput, error) &&
                     take(handle, "SDL_PollEvent", f.PollEvent, error) &&
                     take(handle, "SDL_WaitEvent", f.WaitEvent, error) &&
                     take(handle, "SDL_WaitEventTimeout", f.WaitEventTimeout, error) &&
                     take(handle, "SDL_PushEvent", f.PushEvent, error);
    if (!all) {
        error = std::string(library) + ": " + error;
        ::dlclose(handle);
        return std::nullopt;
    }
    // The handle is let go without dlclose, because closing could unmap the code the pointers lead
    // to.
    return f;
}

const SdlFunctions* sdl_functions(std::string& error) {
    static std::string failure;
    // Initialised once, even with several threads calling. A failed load is remembered too: later
    // calls give the same reason without trying again. failure comes first because load_sdl writes
    // into it.
    static const std::optional<SdlFunctions> loaded = load_sdl(sdl_library_name, failure);
    if (!loaded) error = failure;
    return loaded ? &*loaded : nullptr;
}

}  // namespace frontends
