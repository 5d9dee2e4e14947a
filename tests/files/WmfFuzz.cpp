// Fuzz target of the player of Windows metafiles (placeable and plain).
#include "tests/files/MetafileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kapturix::files::test::fuzzMetafile(data, size, false);
    return 0;
}
