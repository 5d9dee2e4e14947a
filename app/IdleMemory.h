// What the resident gives back to the system while it waits for the next capture.
#pragma once

#include <cstddef>

namespace kapturix {

/// Returns the pages the allocator keeps mapped after blocks were freed.
void giveBackFreedHeap();

/// Unmaps the pages of read-only file mappings (the libraries' code and constant data, fonts,
/// locale tables) that hold nothing but the file's own bytes. They stay in the system's page
/// cache, where nothing else needs them, and are mapped back on the next touch without reading
/// the disk. Copied pages (relocations, anything written) and shared memory are left alone.
/// Returns the bytes that were mapped.
size_t unmapIdleFilePages();

} // namespace kapturix
