/*
 * Makes the one engine run the player uses on its first call and hands the window's threads
 * references into it; the other three functions reach that run only through player_engine().
 */
#include "player/player_engine.h"

#include "engine/config/default_configuration.h"
#include "engine/driver/engine_main.h"

PlayerEngine& player_engine() {
    // The run and the record are made once, under the function-local static's guard, with new and
    // never deleted, so no exit-time destructor touches a run the player thread may still be
    // using.
    static PlayerEngine& engine = []() -> PlayerEngine& {
        auto* run = new EngineRun;
        // A song that is a FIFO or a device could hold the engine, and so every Stop, for good.
        run->onlyRegularSongs = true;
        return *new PlayerEngine{*run, run->pendingCommand, run->playCount, run->dartMode,
                                 run->player.songPosition};
    }();
    return engine;
}

void add_player_default_configuration() {
    EngineRun& run = player_engine().run;
    add_default_configuration_directories(run.synth.configuration.searchPath,
                                          *run.currentInterface);
}

bool player_output_letter_known(uint8_t letter) {
    for (OutputMode** mode = player_engine().run.outputModes; *mode; ++mode)
        if (static_cast<uint8_t>((*mode)->letter) == letter) return true;
    return false;
}

int32_t run_player_engine(int32_t argc, char** argv) {
    return engine_main(player_engine().run, argc, argv);
}
