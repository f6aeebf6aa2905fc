/*
 * Finds and starts programs by bare file name. ProgramSearchFolders builds the folder list from
 * the running program's folder and the absolute entries of a colon-separated PATH value.
 * FindProgram tries each folder in order for an executable regular file, and StartDetachedPath
 * forks twice so the program runs in its own session. StartDetached chains all three, taking the
 * own folder from /proc/self/exe and PATH from the environment.
 */
#include "platform/process/process.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/files/files.h"

// The parent's environment is handed unchanged to execve.
extern char** environ;

namespace platform {

std::vector<std::string> ProgramSearchFolders(const std::string& ownFolder, const char* pathVariable) {
    std::vector<std::string> folders;
    // An empty or relative own folder is dropped, like relative PATH entries.
    if (!ownFolder.empty() && ownFolder.front() == '/') {
        folders.push_back(ownFolder.back() == '/' ? ownFolder : ownFolder + "/");
    }
    std::string path = pathVariable ? pathVariable : "";
    size_t start = 0;
    // Using <= lets a trailing colon yield one more, empty, entry, which the slash test then
    // drops. For example "/usr/bin::." gives "/usr/bin", "" and ".", and only "/usr/bin/" is kept.
    while (start <= path.size()) {
        size_t colon = path.find(':', start);
        std::string entry = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!entry.empty() && entry.front() == '/') {
            folders.push_back(entry.back() == '/' ? entry : entry + "/");
        }
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    return folders;
}

std::string FindProgram(const std::string& fileName, const std::vector<std::string>& folders) {
    // A name containing a slash would be resolved from the current folder or as a path, so it is
    // refused outright; "../Tool.exe" finds nothing.
    if (fileName.empty() || fileName.find('/') != std::string::npos) {
        return {};
    }
    for (const auto& folder : folders) {
        std::string candidate = folder + fileName;
        struct stat st {};
        // stat follows symlinks, so a link to an executable regular file counts; access checks
        // execute permission for the real user.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

std::string OwnProgramFolder() {
    char buf[PATH_MAX];
    // readlink adds no terminator, so the string is built from the count n.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) {
        return {};
    }
    return FolderOfPath(std::string(buf, static_cast<size_t>(n)));
}

bool StartDetachedPath(const std::string& programPath) {
    if (programPath.empty()) {
        return false;
    }
    // Double fork: the intermediate child exits at once and is reaped here, so the started program
    // is adopted by init and never stays behind as our zombie. Only async-signal-safe calls run
    // between fork and exec.
    char* argv[] = {const_cast<char*>(programPath.c_str()), nullptr};
    pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execve(programPath.c_str(), argv, environ);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    // The intermediate child exits at once, so this wait is short; it is retried when a signal
    // interrupts it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // True only when the intermediate child exited with 0, which means its second fork succeeded;
    // a failed execve in the grandchild is not seen here.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool StartDetached(const std::string& fileName) {
    std::string program = FindProgram(fileName, ProgramSearchFolders(OwnProgramFolder(), std::getenv("PATH")));
    return StartDetachedPath(program);
}

}  // namespace platform
