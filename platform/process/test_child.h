// Test support: runs a piece of work in a forked child and reports how much its resident memory
// grew and how long it took, so a test can bound the memory of one call whatever the tests before
// it allocated.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace platform::testing {

struct ChildReport {
    bool ran = false;        // the child finished and reported
    bool ok = false;         // what the work returned
    long peakGrowthKb = 0;   // peak resident memory above the child's start
    double seconds = 0;
    char text[240] = {};     // a message from the work, cut to fit
};

inline long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// `work` returns true or false and may fill a message; it runs in the child only.
template <class Work>
ChildReport RunInChild(Work work) {
    ChildReport report;
    int fds[2];
    if (pipe(fds) != 0) {
        return report;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ChildReport r;
        const long before = ResidentKb();
        const auto start = std::chrono::steady_clock::now();
        std::string message;
        r.ok = work(message);
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        r.peakGrowthKb = usage.ru_maxrss - before;
        std::snprintf(r.text, sizeof r.text, "%s", message.c_str());
        r.ran = true;
        const ssize_t written = write(fds[1], &r, sizeof r);
        _exit(written == ssize_t(sizeof r) ? 0 : 1);  // no exit handlers: the parent owns them
    }
    close(fds[1]);
    if (pid > 0) {
        size_t got = 0;
        auto* bytes = reinterpret_cast<char*>(&report);
        while (got < sizeof report) {
            const ssize_t n = read(fds[0], bytes + got, sizeof report - got);
            if (n <= 0) {
                break;
            }
            got += size_t(n);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (got != sizeof report) {
            report = ChildReport{};
        }
    }
    close(fds[0]);
    return report;
}

}  // namespace platform::testing
