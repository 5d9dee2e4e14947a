// Time to load and to save the settings when the file holds 100,000 values the program does not
// know.
//
// Loading is what every start does (a new store, so the file is read and parsed); saving is
// what the end of every capture cycle does (the store has the file in memory already).
// The unknown values stand either in the program's own key or each in a key of its own.
#include "settings/RegistryFile.h"
#include "settings/SetupOptions.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kapturix::LoadSetupOptions;
using kapturix::SaveSetupOptions;
using kapturix::platform::ScopedService;
using kapturix::settings::RegistryFile;
using kapturix::settings::SettingsStore;

constexpr int kUnknownValues = 100000;

/// The size in bytes of each placement's file, for the cost per byte.
std::map<std::string, double> fileBytes;

enum class Placement { None, InTheSetupKey, InKeysOfTheirOwn };

const char* placementName(Placement placement) {
    switch (placement) {
    case Placement::None:
        return "none";
    case Placement::InTheSetupKey:
        return "in the setup key";
    default:
        return "in keys of their own";
    }
}

/// A settings file as a first start writes it, with the unknown values added.
std::string settingsFile(Placement placement) {
    const std::string folder =
        fs::temp_directory_path() / ("kapturix-settings-bench-" + std::to_string(getpid()));
    const std::string path = folder + "/user.reg";
    fs::create_directories(folder);
    fs::remove(path);
    {
        RegistryFile store(path);
        ScopedService<SettingsStore> installed(store);
        kapturix::setupOptions() = kapturix::defaultSetupOptions();
        SaveSetupOptions();
    }
    std::ofstream out(path, std::ios::app);
    if (placement == Placement::InTheSetupKey)
        out << "[HKEY_CURRENT_USER\\" << kapturix::kSetupKey << "]\n";
    for (int i = 0; placement != Placement::None && i < kUnknownValues; ++i) {
        if (placement == Placement::InKeysOfTheirOwn)
            out << "\n[HKEY_CURRENT_USER\\SOFTWARE\\Other\\Key" << i << "]\n";
        out << "\"Unknown" << i << "\"=dword:" << std::hex << i << std::dec << "\n";
    }
    out.close();
    fileBytes[placementName(placement)] = double(fs::file_size(path));
    return path;
}

void removeFile(const std::string& path) {
    std::error_code ignored;
    fs::remove_all(fs::path(path).parent_path(), ignored);
}

void BM_Load(benchmark::State& state, Placement placement) {
    const std::string path = settingsFile(placement);
    for (auto _ : state) {
        RegistryFile store(path); // as at a start: nothing read yet
        ScopedService<SettingsStore> installed(store);
        LoadSetupOptions();
        benchmark::DoNotOptimize(kapturix::setupOptions().Hotkey);
    }
    removeFile(path);
}

void BM_Save(benchmark::State& state, Placement placement) {
    const std::string path = settingsFile(placement);
    RegistryFile store(path);
    ScopedService<SettingsStore> installed(store);
    LoadSetupOptions();
    for (auto _ : state) {
        ++kapturix::setupOptions().Copies; // every save writes another file
        SaveSetupOptions();
    }
    removeFile(path);
}

/// Prints the console table and keeps each benchmark's mean real time per iteration.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> milliseconds;
};

/// Loading and saving a file of 100,000 values the program does not know against one of none:
/// the whole time, and the time per byte of the file, which is the same for both when the
/// time grows in proportion to the file's size.
void printRatios(const std::map<std::string, double>& ms) {
    std::printf("\nWith %d unknown values, against none (goal: at most 2 x):\n", kUnknownValues);
    for (const char* operation : {"Load", "Save"}) {
        const auto none = ms.find(std::string(operation) + "/none");
        if (none == ms.end())
            continue;
        const double noneBytes = fileBytes["none"];
        for (const Placement placement : {Placement::InTheSetupKey, Placement::InKeysOfTheirOwn}) {
            const std::string name = placementName(placement);
            const auto with = ms.find(std::string(operation) + "/" + name);
            if (with == ms.end())
                continue;
            const double withBytes = fileBytes[name];
            const double perByte = (with->second / withBytes) / (none->second / noneBytes);
            std::printf("  %s, %s: %.3f ms against %.3f ms, %.0f x in all for a file %.0f x as "
                        "large; %.2f x per byte\n",
                        operation, name.c_str(), with->second, none->second,
                        with->second / none->second, withBytes / noneBytes, perByte);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    for (const Placement placement :
         {Placement::None, Placement::InTheSetupKey, Placement::InKeysOfTheirOwn}) {
        const std::string suffix = std::string("/") + placementName(placement);
        benchmark::RegisterBenchmark(("Load" + suffix).c_str(), BM_Load, placement)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Save" + suffix).c_str(), BM_Save, placement)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter.milliseconds);
    benchmark::Shutdown();
    return 0;
}
