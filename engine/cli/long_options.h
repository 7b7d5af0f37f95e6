// The long forms of the options that have one beside their letter: --no-effects for -E, and
// --reverb=N (or --reverb N) for -R N. They may stand anywhere among the options, and are
// written in their short forms before the command line is read.
#pragma once

#include <string>
#include <vector>

// The arguments (without the final null) with the long forms replaced; `storage` keeps the
// words that the replacements need, and must live as long as the result is used.
std::vector<char*> with_short_options(const std::vector<char*>& arguments,
                                      std::vector<std::string>& storage);
