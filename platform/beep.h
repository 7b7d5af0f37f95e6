// The system's beep: the terminal bell on standard error when it is a terminal, nothing
// otherwise. The frequency and duration are what the engine asks for; a terminal bell has
// neither.
#pragma once

void system_beep(int frequencyHz, int durationMs);
