// Starting another program by its bare file name, detached, the way a Windows program starts a
// tool that lies beside it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Where a bare program name is looked for: the folder of the running program first, then the
// absolute entries of PATH. Never the current folder, nor an empty, "." or relative PATH entry,
// so a program of that name planted in the user's working folder is never run.
std::vector<std::string> ProgramSearchFolders(const std::string& ownFolder, const char* pathVariable);

// The first executable regular file of that name in the search folders; empty when there is none.
std::string FindProgram(const std::string& fileName, const std::vector<std::string>& folders);

// The folder of the running program, with its trailing "/".
std::string OwnProgramFolder();

// Starts the program without arguments, detached (its own session, no zombie left behind).
// Returns false when it was not found or could not be started; callers may ignore the result.
bool StartDetached(const std::string& fileName);
bool StartDetachedPath(const std::string& programPath);

}  // namespace platform
