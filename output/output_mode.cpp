/*
 * Passes a mode's printf-style reports to its interface, tagged as engine reports.
 */
#include "output/output_mode.h"

void OutputMode::report(int32_t level, const char* format, ...) {
    if (!ui) return;
    va_list arguments;
    va_start(arguments, format);
    ui->report(EngineReport, level, format, arguments);
    va_end(arguments);
}
