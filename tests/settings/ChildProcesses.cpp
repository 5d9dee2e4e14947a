// Child processes of the settings tests.
#include "tests/settings/ChildProcesses.h"

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kapturix::test {

// Forks and executes programs, and lists the pid of each started child in children_ until it is
// waited for. start adds a pid; waitFor and kill take it out after waitpid, so running and kill
// turn away a pid that is no longer listed and that the system may have given to another process.
// The destructor walks a copy of the list because kill erases from the original.
ChildProcesses::~ChildProcesses() {
    for (const pid_t child : std::vector<pid_t>(children_))
        kill(child);
}

pid_t ChildProcesses::start(const std::string& program, const std::vector<std::string>& args,
                            int gate, int output) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // execv finds the end of the arguments by this null. The pointers borrow from program and
    // args, which stay alive across the fork.
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (gate >= 0) {
            char c;
            (void)!read(gate, &c, 1);
        }
        if (output >= 0) {
            dup2(output, STDOUT_FILENO);
            close(output);
        }
        execv(program.c_str(), argv.data());
        // Reached when execv fails. _exit leaves the exit handlers and stream buffers copied from
        // the parent alone.
        _exit(127);
    }
    if (child > 0)
        children_.push_back(child);
    return child;
}

std::optional<int> ChildProcesses::waitFor(pid_t child, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        // WNOHANG gives 0 while the child runs, so the loop can watch the deadline.
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            children_.erase(std::remove(children_.begin(), children_.end(), child),
                            children_.end());
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            // A child ended by SIGKILL (9) gives 137.
            return 128 + WTERMSIG(status);
        }
        if (done < 0 || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool ChildProcesses::running(pid_t child) {
    return std::find(children_.begin(), children_.end(), child) != children_.end() &&
           !waitFor(child, std::chrono::milliseconds(0));
}

void ChildProcesses::kill(pid_t child) {
    if (std::find(children_.begin(), children_.end(), child) == children_.end())
        return;
    ::kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

} // namespace kapturix::test
