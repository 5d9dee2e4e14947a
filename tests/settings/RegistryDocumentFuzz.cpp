// libFuzzer target: any text either fails to parse or reads back the same after being written.
#include "platform/RegistryDocument.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kapturix::platform;
    const auto document = parseRegEdit4({reinterpret_cast<const char*>(data), size});
    if (!document)
        return 0;
    const auto again = parseRegEdit4(serialiseRegEdit4(*document));
    if (!again || !(*again == *document))
        std::abort();
    return 0;
}
