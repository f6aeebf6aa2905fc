// What the benchmarks that compare us with other programs share: finding a program, running one to
// its end as a whole process (its error output read when asked), its peak memory, and a main that interleaves repeated runs of the rows.
#pragma once

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

// A program built beside the running benchmark (our drivers).
inline std::string BesideThisProgram(const std::string& name) {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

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

// Page faults and processor time (user and system, in seconds) of finished processes, from wait4.
struct ProcessUsage {
    long faults = 0;
    double cpuSeconds = 0;
};

// Spawns the program (looked up on PATH) with its output going to `outFd` (-1: /dev/null) and its
// error output to `errFd` (-1: the benchmark's own), and waits for it. True when it exited with 0.
inline bool SpawnAndWait(std::vector<std::string> args, int outFd, ProcessUsage* usage, int errFd = -1) {
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (errFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    }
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
        usage->cpuSeconds += double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                             double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool RunProgram(std::vector<std::string> args, ProcessUsage* usage = nullptr) {
    return SpawnAndWait(std::move(args), -1, usage);
}

// Runs the program to its end with its output (`stream` STDOUT_FILENO) or its error output
// (STDERR_FILENO) gathered into `text`, through a temporary file so that a long output never
// stalls it. True when it exited with 0.
inline bool RunProgramReading(std::vector<std::string> args, int stream, std::string& text) {
    text.clear();
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        return false;
    }
    const bool ran = stream == STDOUT_FILENO ? SpawnAndWait(std::move(args), fileno(file), nullptr)
                                             : SpawnAndWait(std::move(args), -1, nullptr, fileno(file));
    std::rewind(file);
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    std::fclose(file);
    return ran;
}

// A program's peak resident memory in KiB, -1 when it failed. A process keeps the peak of the
// process it was started from, so the benchmark (holding hundreds of MB) starts itself afresh,
// and that small process forks the program and reports what wait4 says of it.
inline long PeakMemoryKb(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    std::vector<std::string> starter = {"/proc/self/exe", "--peak-of"};
    starter.insert(starter.end(), args.begin(), args.end());
    const bool ran = SpawnAndWait(starter, fds[1], nullptr);
    close(fds[1]);
    char text[32] = {};
    const ssize_t n = read(fds[0], text, sizeof text - 1);
    close(fds[0]);
    return ran && n > 0 ? std::atol(text) : -1;
}

// The starter's side of PeakMemoryKb: argv holds the program and its arguments.
inline int ReportPeakOf(char** argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage used{};
    if (pid < 0 || wait4(pid, &status, 0, &used) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return 1;
    }
    std::printf("%ld\n", used.ru_maxrss);
    return 0;
}

// Runs the rows with `repetitions` repetitions in random interleaving, reporting mean, median and
// spread, so that two rows compared with each other meet the same state of the machine. Flags
// given on the command line win over these.
inline int RunInterleaved(int argc, char** argv, int repetitions) {
    if (argc > 2 && std::string(argv[1]) == "--peak-of") {
        std::exit(ReportPeakOf(argv + 2));  // the starter leaves the benchmark's files alone
    }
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
