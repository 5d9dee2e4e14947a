// Child processes of the settings tests: started with the test's environment, killed at the end.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kapturix::test {

/// Starts programs as children and kills (SIGKILL) and reaps whichever still run when it
/// goes away, so a failing test leaves nothing behind.
class ChildProcesses {
public:
    ~ChildProcesses();

    /// Starts `program` with `args`. When `gate` is a pipe's read end (opened O_CLOEXEC), the
    /// child waits for one byte from it before it executes the program, so that many children
    /// start at the same moment when the test writes as many bytes at once. `output`, when
    /// given, becomes the child's standard output.
    pid_t start(const std::string& program, const std::vector<std::string>& args, int gate = -1,
                int output = -1);
    /// Waits up to `limit` for the child to end; its exit status, or nothing when it still runs
    /// (or ended by a signal, reported as 128 + the signal).
    std::optional<int> waitFor(pid_t child, std::chrono::milliseconds limit);
    /// True when the child has not ended.
    bool running(pid_t child);
    /// Kills and reaps the child.
    void kill(pid_t child);

private:
    std::vector<pid_t> children_;
};

} // namespace kapturix::test
