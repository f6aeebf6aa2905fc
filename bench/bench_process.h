// What the benchmarks that compare us with other programs share: finding a program, running one to
// its end as a whole process, and a main that interleaves repeated runs of the rows.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

inline bool HaveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        if (access((dirs.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// What a finished process used, from wait4.
struct ProcessUsage {
    long faults = 0;     // page faults, minor and major
    long maxRssKb = 0;   // peak resident memory
};

// Runs the program (looked up on PATH) with its output to /dev/null unless the arguments say
// otherwise, and waits for it. True when it exited with 0.
inline bool RunProgram(std::vector<std::string> args, ProcessUsage* usage = nullptr) {
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    rusage used{};
    if (wait4(pid, &status, 0, &used) != pid) {
        return false;
    }
    if (usage != nullptr) {
        usage->faults += used.ru_minflt + used.ru_majflt;
        usage->maxRssKb = std::max(usage->maxRssKb, used.ru_maxrss);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the rows with `repetitions` repetitions in random interleaving, reporting mean, median and
// spread, so that two rows compared with each other meet the same state of the machine. Flags
// given on the command line win over these.
inline int RunInterleaved(int argc, char** argv, int repetitions) {
    std::string repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    std::vector<char*> args = {argv[0], repeat.data(), interleave.data(), aggregates.data()};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
