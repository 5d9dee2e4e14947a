// The quiet spell's unmapping of file pages: only pages that hold the file's own bytes go.
#include "app/IdleMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

constexpr size_t kBytes = 64 * 4096;

// The resident kilobytes of the mapping that starts at `start`, from /proc/self/smaps.
long rssKibOf(const void* start) {
    FILE* smaps = std::fopen("/proc/self/smaps", "re");
    char line[4096];
    bool inMapping = false;
    long rss = -1;
    while (std::fgets(line, sizeof line, smaps)) {
        unsigned long from = 0, to = 0;
        char perms[5];
        if (std::sscanf(line, "%lx-%lx %4s", &from, &to, perms) == 3 && std::strchr(line, ':')) {
            inMapping = from == reinterpret_cast<unsigned long>(start);
            continue;
        }
        long kib = 0;
        if (inMapping && std::sscanf(line, "Rss: %ld kB", &kib) == 1) {
            rss = kib;
            break;
        }
    }
    std::fclose(smaps);
    return rss;
}

void touch(const uint8_t* bytes) {
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < kBytes; i += 4096)
        sum = uint8_t(sum + bytes[i]);
}

class IdleMemory : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/idle-memory-XXXXXX";
        fd_ = mkstemp(name);
        ASSERT_GE(fd_, 0);
        path_ = name;
        std::string pattern(kBytes, '\0');
        for (size_t i = 0; i < kBytes; ++i)
            pattern[i] = char(i * 7 + 3);
        ASSERT_EQ(write(fd_, pattern.data(), kBytes), ssize_t(kBytes));
        pattern_ = pattern;
    }
    void TearDown() override {
        close(fd_);
        unlink(path_.c_str());
    }
    uint8_t* mapFile(int prot, int flags) {
        void* at = mmap(nullptr, kBytes, prot, flags, fd_, 0);
        EXPECT_NE(at, MAP_FAILED);
        return static_cast<uint8_t*>(at);
    }
    bool holdsPattern(const uint8_t* bytes) const {
        return std::memcmp(bytes, pattern_.data(), kBytes) == 0;
    }

    int fd_ = -1;
    std::string path_;
    std::string pattern_;
};

TEST_F(IdleMemory, ReadOnlyFilePagesAreUnmappedAndReadBackTheSame) {
    for (int flags : {MAP_PRIVATE, MAP_SHARED}) {
        uint8_t* bytes = mapFile(PROT_READ, flags);
        touch(bytes);
        ASSERT_EQ(rssKibOf(bytes), long(kBytes / 1024));
        EXPECT_GE(kapturix::unmapIdleFilePages(), kBytes);
        EXPECT_EQ(rssKibOf(bytes), 0) << "flags " << flags;
        EXPECT_TRUE(holdsPattern(bytes));
        munmap(bytes, kBytes);
    }
}

TEST_F(IdleMemory, PagesThatCouldHoldOtherBytesStayMapped) {
    // Written, then made read-only: the written copy lives in the mapping alone.
    uint8_t* copied = mapFile(PROT_READ | PROT_WRITE, MAP_PRIVATE);
    std::memset(copied, 0x5a, kBytes);
    ASSERT_EQ(mprotect(copied, kBytes, PROT_READ), 0);
    // Writable: it may be written between the look and the unmapping.
    uint8_t* writable = mapFile(PROT_READ | PROT_WRITE, MAP_SHARED);
    touch(writable);
    // Shared memory stays allocated whether we map it or not.
    const int segment = shmget(IPC_PRIVATE, kBytes, IPC_CREAT | 0600);
    ASSERT_GE(segment, 0);
    auto* shared = static_cast<uint8_t*>(shmat(segment, nullptr, 0));
    shmctl(segment, IPC_RMID, nullptr);
    std::memset(shared, 0x33, kBytes);
    auto* sharedReadOnly = static_cast<uint8_t*>(shmat(segment, nullptr, SHM_RDONLY));
    touch(sharedReadOnly);
    // A file removed while mapped has no name to come back from and stays allocated as well.
    uint8_t* deleted = mapFile(PROT_READ, MAP_PRIVATE);
    touch(deleted);
    unlink(path_.c_str());

    kapturix::unmapIdleFilePages();

    for (const uint8_t* kept : {copied, writable, sharedReadOnly, deleted})
        EXPECT_EQ(rssKibOf(kept), long(kBytes / 1024));
    EXPECT_EQ(copied[0], 0x5a);
    EXPECT_EQ(copied[kBytes - 1], 0x5a);
    EXPECT_EQ(sharedReadOnly[kBytes - 1], 0x33);
    EXPECT_TRUE(holdsPattern(writable));
    EXPECT_TRUE(holdsPattern(deleted));
    for (uint8_t* bytes : {copied, writable, deleted})
        munmap(bytes, kBytes);
    shmdt(shared);
    shmdt(sharedReadOnly);
}

} // namespace
