// The test trace, written with one append per line so readers never see half a line.
#include "widgets/Trace.h"

#include <cstdio>
#include <cstdlib>

namespace kapturix {

void traceEvent(const std::string& line) {
    const char* path = std::getenv("KAPTURIX_TRACE_FILE");
    if (!path || !*path)
        return;
    if (std::FILE* file = std::fopen(path, "a")) {
        const std::string text = line + "\n";
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

} // namespace kapturix
