/*
 * entries() pairs each SDL2 audio function name with its member of the table.
 * system_library_functions fills that table once from the versioned soname.
 */
#include "platform/sdl_functions.h"

std::vector<LibraryFunction> SdlFunctions::entries() {
    return {library_function("SDL_SetHint", SetHint),
            library_function("SDL_InitSubSystem", InitSubSystem),
            library_function("SDL_QuitSubSystem", QuitSubSystem),
            library_function("SDL_GetError", GetError),
            library_function("SDL_OpenAudioDevice", OpenAudioDevice),
            library_function("SDL_PauseAudioDevice", PauseAudioDevice),
            library_function("SDL_CloseAudioDevice", CloseAudioDevice)};
}

const SdlFunctions* sdl_functions(std::string& error) {
    std::string reason;
    const SdlFunctions* sdl = system_library_functions<SdlFunctions>("libSDL2-2.0.so.0", reason);
    // The reason comes from the single loading attempt, so every later call builds the same
    // message.
    if (!sdl) error = library_missing_message("The sound card output", "SDL2", reason);
    return sdl;
}
