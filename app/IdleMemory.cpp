#include "app/IdleMemory.h"

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>
#include <sys/mman.h>

namespace kapturix {
namespace {

// One mapping of /proc/self/smaps, as far as the choice needs it.
struct Mapping {
    unsigned long start = 0;
    unsigned long end = 0;
    char perms[5] = {};
    unsigned long inode = 0;
    std::string path;
    size_t rssKib = 0;
    size_t anonymousKib = 0;
    bool locked = false;
    bool special = false; // device or raw page mapping
};

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Pages of a regular file that nobody wrote: unmapping them loses nothing, since the next
// touch maps the same bytes again. Writable mappings can get written between the look and the
// unmapping, private ones that hold copied pages would lose the copies, and shared memory
// (SYSV segments, memfd) or a deleted file would stay allocated while no longer counted here.
bool holdsOnlyFileBytes(const Mapping& m) {
    if (m.perms[0] != 'r' || m.perms[1] != '-' || m.inode == 0 || m.path.empty() ||
        m.path[0] != '/')
        return false;
    if (startsWith(m.path, "/dev/") || startsWith(m.path, "/memfd:") ||
        startsWith(m.path, "/SYSV") || m.path.find(" (deleted)") != std::string::npos)
        return false;
    return m.anonymousKib == 0 && !m.locked && !m.special && m.rssKib > 0;
}

bool hasFlag(const char* flags, const char* flag) {
    for (const char* at = std::strstr(flags, flag); at; at = std::strstr(at + 1, flag))
        if ((at == flags || at[-1] == ' ') && (at[2] == ' ' || at[2] == '\n' || at[2] == 0))
            return true;
    return false;
}

size_t unmapIfOnlyFileBytes(const Mapping& m) {
    if (!holdsOnlyFileBytes(m))
        return 0;
    if (madvise(reinterpret_cast<void*>(m.start), m.end - m.start, MADV_DONTNEED) != 0)
        return 0;
    return m.rssKib * 1024;
}

} // namespace

void giveBackFreedHeap() {
    malloc_trim(0);
}

size_t unmapIdleFilePages() {
    FILE* smaps = std::fopen("/proc/self/smaps", "re");
    if (!smaps)
        return 0;
    size_t unmapped = 0;
    Mapping current;
    bool haveCurrent = false;
    char line[4096];
    while (std::fgets(line, sizeof line, smaps)) {
        unsigned long start = 0, end = 0, offset = 0, inode = 0;
        char perms[5] = {}, device[16] = {};
        int pathAt = 0;
        if (std::sscanf(line, "%lx-%lx %4s %lx %15s %lu %n", &start, &end, perms, &offset, device,
                        &inode, &pathAt) >= 6) {
            if (haveCurrent)
                unmapped += unmapIfOnlyFileBytes(current);
            current = Mapping{};
            current.start = start;
            current.end = end;
            std::memcpy(current.perms, perms, sizeof perms);
            current.inode = inode;
            current.path = line + pathAt;
            while (!current.path.empty() && current.path.back() == '\n')
                current.path.pop_back();
            haveCurrent = true;
            continue;
        }
        size_t kib = 0;
        if (std::sscanf(line, "Rss: %zu kB", &kib) == 1)
            current.rssKib = kib;
        else if (std::sscanf(line, "Anonymous: %zu kB", &kib) == 1)
            current.anonymousKib = kib;
        else if (startsWith(line, "VmFlags:")) {
            current.locked = hasFlag(line + 8, "lo");
            current.special = hasFlag(line + 8, "io") || hasFlag(line + 8, "pf");
        }
    }
    if (haveCurrent)
        unmapped += unmapIfOnlyFileBytes(current);
    std::fclose(smaps);
    return unmapped;
}

} // namespace kapturix
