// The control interface of the library: shows nothing and takes no play commands (the caller
// steers by its calls), keeps the engine's last error report for the failing call, and
// collects the texts of the song being read.
#pragma once

#include <string>
#include <vector>

#include "engine/control/control_interface.h"

extern InterfaceMode libraryInterface;

// The engine's last report at level 0 (errors and essential notices) since the last
// forget_engine_reports, or "".
const char* last_engine_report();

// The first complaint of the configuration reader since the last forget_engine_reports, or
// "" (the reader goes on after some of them, and its first is the one that explains).
const char* first_configuration_complaint();
void keep_configuration_complaint(const char* text);

void forget_engine_reports();

// While a song is read, its text events go to `texts`; null stops collecting.
void collect_song_texts(std::vector<std::string>* texts);
