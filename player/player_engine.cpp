#include "player/player_engine.h"

#include "engine/config/default_configuration.h"
#include "engine/driver/engine_main.h"

PlayerEngine& player_engine() {
    static PlayerEngine& engine = []() -> PlayerEngine& {
        auto* run = new EngineRun;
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

int32_t run_player_engine(int32_t argc, char** argv) {
    return engine_main(player_engine().run, argc, argv);
}
