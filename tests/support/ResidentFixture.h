// Starting the resident program from a test: its own home, settings and trace, read line by line.
#pragma once

#include "settings/RegistryFile.h"
#include "settings/SetupOptions.h"
#include "tests/support/Desktop.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kapturix::test {

/// The shared part of the tests of the running program on either desktop: a private
/// environment, a trace file the resident writes (KAPTURIX_TRACE_FILE) and at most one
/// resident process, stopped when the test ends.
class ResidentFixture : public ::testing::Test {
protected:
    void SetUp() override {
        tracePath_ = env_.root() + "/trace.txt";
        setenv("KAPTURIX_TRACE_FILE", tracePath_.c_str(), 1);
    }

    void TearDown() override {
        if (resident_)
            resident_->stop();
        unsetenv("KAPTURIX_TRACE_FILE");
    }

    /// Stores a complete settings key made from the defaults and `change`.
    static void storeSettings(const std::function<void(SetupOptions&)>& change) {
        settings::RegistryFile store(settings::RegistryFile::defaultPath());
        platform::ScopedService<settings::SettingsStore> installed(store);
        setupOptions() = defaultSetupOptions();
        change(setupOptions());
        SaveSetupOptions();
    }

    /// Starts a new resident process (`binary`) and waits up to `timeout` until it is ready.
    void startResident(const char* binary, Milliseconds timeout) {
        const size_t from = trace().size();
        resident_ = std::make_unique<ChildProcess>();
        ASSERT_TRUE(resident_->start({binary}));
        ASSERT_TRUE(waitForTrace("ready", from, timeout)) << resident_->standardError();
    }

    std::vector<std::string> trace() const {
        std::vector<std::string> lines;
        std::istringstream text(readFile(tracePath_).value_or(""));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    /// The trace lines from line number `from` on that start with `prefix`.
    std::vector<std::string> linesSince(const std::string& prefix, size_t from) const {
        std::vector<std::string> found;
        const std::vector<std::string> lines = trace();
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0)
                found.push_back(lines[i]);
        return found;
    }
    /// The cycles the trace shows from line number `from` on.
    std::vector<std::string> cyclesSince(size_t from) const { return linesSince("cycle ", from); }

    /// True when `line` is in the trace at or after line number `from`.
    bool traceHas(const std::string& line, size_t from = 0) const {
        const std::vector<std::string> lines = trace();
        return std::find(lines.begin() + std::min(from, lines.size()), lines.end(), line) !=
               lines.end();
    }

    /// Waits until `line` shows up in the trace at or after line number `from`.
    bool waitForTrace(const std::string& line, size_t from, Milliseconds timeout = 5s) {
        return waitFor([&] { return traceHas(line, from); }, timeout);
    }

    TestEnvironment env_;
    std::string tracePath_;
    std::unique_ptr<ChildProcess> resident_;
};

} // namespace kapturix::test
