// libFuzzer target: whatever a text holds, every key and every value that could be read in it
// reads back the same after the document is written.
#include "settings/RegistryDocument.h"

#include <cstdlib>

namespace {

using namespace kapturix::settings;

bool readable(const RegistryValue& value) {
    return value.type == RegistryValue::Type::Dword || value.type == RegistryValue::Type::String ||
           value.type == RegistryValue::Type::Other;
}

/// Lines kept as written may read differently once the lines around them are written in
/// another order (repeated sections merged, a repeated value in its first place), but no
/// key and no value that could be read is lost or changed.
bool keepsWhatCouldBeRead(const RegistryDocument& before, const RegistryDocument& after) {
    for (const RegistryKey& key : before.keys()) {
        if (!key.unreadableSection().empty())
            continue;
        const RegistryKey* again = after.find(key.path());
        if (!again)
            return false;
        for (const RegistryValue& value : key.values()) {
            if (!readable(value))
                continue;
            const RegistryValue* read = again->find(value.name);
            if (!read || !(*read == value))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto document = parseRegEdit4({reinterpret_cast<const char*>(data), size});
    if (!document)
        return 0;
    const auto again = parseRegEdit4(serialiseRegEdit4(*document));
    if (!again || !keepsWhatCouldBeRead(*document, *again))
        std::abort();
    return 0;
}
