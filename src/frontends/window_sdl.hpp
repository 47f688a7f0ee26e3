#pragma once
// The desktop library behind the window, opened only when a window is
// wanted: a run on the terminal or headless never loads it, nor the forty
// libraries it brings.
#include <SDL.h>

#include <optional>
#include <string>

namespace frontends {

// The library's functions the window calls.
struct SdlFunctions {
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_Init) Init;
    decltype(&SDL_Quit) Quit;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_GetDisplayUsableBounds) GetDisplayUsableBounds;
    decltype(&SDL_CreateWindow) CreateWindow;
    decltype(&SDL_DestroyWindow) DestroyWindow;
    decltype(&SDL_SetWindowMinimumSize) SetWindowMinimumSize;
    decltype(&SDL_GetWindowSurface) GetWindowSurface;
    decltype(&SDL_UpdateWindowSurface) UpdateWindowSurface;
    decltype(&SDL_MapRGB) MapRGB;
    decltype(&SDL_FillRect) FillRect;
    decltype(&SDL_LockSurface) LockSurface;
    decltype(&SDL_UnlockSurface) UnlockSurface;
    decltype(&SDL_StartTextInput) StartTextInput;
    decltype(&SDL_StopTextInput) StopTextInput;
    decltype(&SDL_PollEvent) PollEvent;
    decltype(&SDL_WaitEvent) WaitEvent;
    decltype(&SDL_WaitEventTimeout) WaitEventTimeout;
    decltype(&SDL_PushEvent) PushEvent;
};

// The library's run-time name for the major version the build was made with.
inline constexpr const char* sdl_library_name = "libSDL2-2.0.so.0";

// Opens `library` and takes the functions from it; empty, with the reason in
// `error`, when it cannot be opened or lacks one of them. A library that
// served stays loaded to the end of the run, as its threads and the desktop
// libraries it opened do.
std::optional<SdlFunctions> load_sdl(const char* library, std::string& error);

// The library of sdl_library_name, loaded on the first call; null with the
// reason when it cannot be.
const SdlFunctions* sdl_functions(std::string& error);

}  // namespace frontends
