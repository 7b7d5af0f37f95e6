// The places the programs look for their configuration in, made from the environment and the
// installation: their order, and the variables that are not set or not usable.
#include "engine/config/configuration_places.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> files(const ConfigurationSources& sources) {
    std::vector<std::string> found;
    for (const ConfigurationPlace& place : configuration_places(sources)) found.push_back(place.file);
    return found;
}

TEST(ConfigurationPlaces, TheNamedFileTheUsersTheSystemsThenTheDefaultSet) {
    const std::string system = "/etc/kelvran/kelvran.cfg";
    const std::string defaults = "/usr/share/kelvran/kelvran.cfg";
    struct Case {
        const char* veltronaConfig;
        const char* xdgConfigHome;
        const char* home;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"/my.cfg", "/xdg", "/home/u",
         {"/my.cfg", "/xdg/kelvran/kelvran.cfg", system, defaults}},
        {nullptr, nullptr, "/home/u", {"", "/home/u/.config/kelvran/kelvran.cfg", system, defaults}},
        // Empty variables count as not set, and so does a relative XDG_CONFIG_HOME.
        {"", "", "/home/u", {"", "/home/u/.config/kelvran/kelvran.cfg", system, defaults}},
        {nullptr, "xdg", "/home/u", {"", "/home/u/.config/kelvran/kelvran.cfg", system, defaults}},
        {nullptr, nullptr, nullptr, {"", "", system, defaults}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(files({c.veltronaConfig, c.xdgConfigHome, c.home, system, defaults}), c.expected)
            << (c.xdgConfigHome ? c.xdgConfigHome : "(no XDG_CONFIG_HOME)");

    // Only the file the user named must exist; the others are looked for.
    std::vector<ConfigurationPlace> places =
        configuration_places({"/my.cfg", "/xdg", "/home/u", system, defaults});
    EXPECT_TRUE(places[0].required);
    for (size_t i = 1; i < places.size(); ++i) EXPECT_FALSE(places[i].required) << i;
}

}  // namespace
