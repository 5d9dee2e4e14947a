// Fuzz target of the player of enhanced metafiles.
#include "tests/files/MetafileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kapturix::files::test::fuzzMetafile(data, size, true);
    return 0;
}
