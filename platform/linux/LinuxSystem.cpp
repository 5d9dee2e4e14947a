// The system service on Linux.
#include "platform/linux/LinuxSystem.h"

#include <cerrno>
#include <ctime>
#include <fstream>
#include <limits.h>
#include <pwd.h>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace kapturix::platform {
namespace {

/// The leading decimal number of `text`, 0 when there is none; moves `text` past it.
long takeNumber(std::string_view& text) {
    long number = 0;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        // Digits beyond this cap are still consumed but no longer counted, so the result stays
        // below 1000000000 and fits a 32-bit long.
        if (number < 100000000)
            number = number * 10 + (text.front() - '0');
        text.remove_prefix(1);
    }
    return number;
}

/// The kB figure of one meminfo field, or nothing.
std::optional<uint64_t> memInfoField(std::string_view text, std::string_view field) {
    size_t at = 0;
    while ((at = text.find(field, at)) != std::string_view::npos) {
        // A hit counts only as a whole field name, at a line start and directly before a colon;
        // otherwise the search resumes behind it.
        const bool startOfLine = at == 0 || text[at - 1] == '\n';
        const size_t after = at + field.size();
        if (startOfLine && after < text.size() && text[after] == ':') {
            std::string_view rest = text.substr(after + 1);
            while (!rest.empty() && rest.front() == ' ')
                rest.remove_prefix(1);
            if (rest.empty() || rest.front() < '0' || rest.front() > '9')
                return std::nullopt;
            uint64_t kilobytes = 0;
            while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
                kilobytes = kilobytes * 10 + uint64_t(rest.front() - '0');
                rest.remove_prefix(1);
            }
            // The kernel's kB are units of 1024 bytes: "MemTotal: 2048 kB" gives 2097152.
            return kilobytes * 1024;
        }
        at = after;
    }
    return std::nullopt;
}

} // namespace

std::string formatSystemText(std::string_view sysname, std::string_view release) {
    if (sysname.empty())
        return {};
    // With "6.1.0-13-amd64" this takes 6 and leaves ".1.0-13-amd64"; the minor number is then 1
    // and the rest is ignored.
    const long major = takeNumber(release);
    long minor = 0;
    if (!release.empty() && release.front() == '.') {
        release.remove_prefix(1);
        minor = takeNumber(release);
    }
    return std::string(sysname) + " (" + std::to_string(major) + "." + std::to_string(minor) + ")";
}

std::optional<MemoryStatus> parseMemInfo(std::string_view text) {
    const auto total = memInfoField(text, "MemTotal");
    if (!total)
        return std::nullopt;
    // Without either field the available memory is reported as 0, while the total still stands.
    auto available = memInfoField(text, "MemAvailable");
    if (!available)
        available = memInfoField(text, "MemFree");
    return MemoryStatus{*total, available.value_or(0)};
}

std::string LinuxSystem::userName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no suggested size, hence the fixed starting size.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the entry did not fit, so the buffer doubles and the lookup repeats, until it
    // has reached 1 MiB.
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // pw_name points into the buffer, so it must be copied into the returned string before the
    // buffer goes.
    return found && found->pw_name ? found->pw_name : "";
}

std::string LinuxSystem::computerName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte is withheld from the call and stays zero, so the name is terminated even if it
    // was cut off.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::string LinuxSystem::systemText() {
    utsname info{};
    if (uname(&info) != 0)
        return {};
    return formatSystemText(info.sysname, info.release);
}

std::optional<MemoryStatus> LinuxSystem::memoryStatus() {
    std::ifstream in("/proc/meminfo");
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return parseMemInfo(text.str());
}

void LinuxSystem::sleep(int milliseconds) {
    if (milliseconds <= 0)
        return;
    // The nanosecond part must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
    timespec left{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep stores the remaining time in left, so the next
    // round waits only for that.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace kapturix::platform
