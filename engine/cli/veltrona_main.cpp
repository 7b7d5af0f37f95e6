// veltrona: the engine on the command line. Messages go to the console interface, and the
// default configuration is found from any working directory.
#include "engine/console_interface.h"
#include "engine/default_configuration.h"
#include "engine/engine_main.h"
#include "output/output_mode.h"

namespace {

// Exit status when the output file could not be written completely.
constexpr int OutputWriteFailedStatus = 4;

}  // namespace

int main(int argc, char** argv) {
    currentInterface = &consoleInterface;
    add_default_configuration_directories();
    int status = engine_main(argc, argv);
    if (status == 0 && outputWriteFailed) status = OutputWriteFailedStatus;
    return status;
}
