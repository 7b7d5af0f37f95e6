// The engine's banner (no options given) and its help text (-h), on standard output.
#pragma once

void print_banner();
void print_help(const char* programName);
