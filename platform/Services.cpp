// The missing-service failure of the service registry.
#include "platform/Services.h"

#include <cstdio>
#include <cstdlib>

namespace kapturix::platform::detail {

void abortForMissingService(const char* typeName) {
    std::fprintf(stderr, "kapturix: no implementation of platform service %s installed\n",
                 typeName);
    std::abort();
}

} // namespace kapturix::platform::detail
