// The bytes as a configuration file named fuzz.cfg, which may source itself. Every '/' is
// turned into '_' so that the names it gives ("dir", "source") stay inside the scratch
// folder: the reader must not be sent to read the machine's own files or devices.
#include <cstdint>
#include <vector>

#include "engine/config/config_reader.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (fuzz_setup(44100), true);
    (void)ready;
    std::vector<uint8_t> text(data, data + size);
    for (uint8_t& byte : text)
        if (byte == '/') byte = '_';
    if (!fuzz_write_file("fuzz.cfg", text.data(), text.size())) return 0;
    Configuration configuration;
    SynthSettings settings;
    read_configuration(configuration, settings, fuzz_interface(), "fuzz.cfg");
    return 0;
}
