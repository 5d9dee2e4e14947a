// A line-per-event trace of the resident for the desktop tests, off unless asked for.
#pragma once

#include <string>

namespace kapturix {

/// Appends `line` and a line feed to the file named by the environment variable
/// KAPTURIX_TRACE_FILE; does nothing when the variable is unset or empty. Lets a test
/// see what the resident decided (the tooltip it set, the capture a cycle asked for)
/// where the desktop shows it in no readable way.
void traceEvent(const std::string& line);

} // namespace kapturix
