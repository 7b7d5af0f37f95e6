// The SDL2 functions the audio device uses, from SDL2 loaded at the first device opened
// (platform/system_library.h).
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/system_library.h"

struct SdlFunctions {
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;

    std::vector<LibraryFunction> entries();
};

// The functions, loaded on the first call; null when SDL2 could not be loaded, and then
// `error` says so as the user is told.
const SdlFunctions* sdl_functions(std::string& error);
