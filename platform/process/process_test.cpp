/*
 * Tests program lookup and detached start with shell scripts written to fresh temporary folders.
 * The search tests show that relative PATH entries and the working folder never take part, and
 * that a name with a slash is refused. The start test waits for a marker file the script creates,
 * then checks that no child is left to reap.
 */
#include "platform/process/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/files/files.h"

namespace {

std::string MakeTempFolder() {
    char tmpl[] = "/tmp/process_testXXXXXX";
    return std::string(mkdtemp(tmpl)) + "/";
}

void WriteScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
}

TEST(ProgramSearch, OwnFolderThenAbsolutePathEntriesOnly) {
    // Of "/usr/bin::.:bin:/usr/local/bin/:" only the absolute entries remain, each with one
    // trailing slash, after the own folder.
    auto folders = platform::ProgramSearchFolders("/opt/korvix/", "/usr/bin::.:bin:/usr/local/bin/:");
    std::vector<std::string> expected = {"/opt/korvix/", "/usr/bin/", "/usr/local/bin/"};
    EXPECT_EQ(folders, expected);
    EXPECT_EQ(platform::ProgramSearchFolders("", nullptr).size(), 0u);
}

TEST(ProgramSearch, APlantedProgramInTheCurrentFolderIsNeverFound) {
    std::string planted = MakeTempFolder();
    std::string own = MakeTempFolder();
    WriteScript(planted + "Tool.exe", "exit 0");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // The working folder now holds a Tool.exe and PATH names ".", yet the program must not be
    // found.
    ASSERT_EQ(chdir(planted.c_str()), 0);
    auto folders = platform::ProgramSearchFolders(own, ".:");
    EXPECT_EQ(platform::FindProgram("Tool.exe", folders), "");
    // Once the own folder holds the script, it is found there.
    WriteScript(own + "Tool.exe", "exit 0");
    EXPECT_EQ(platform::FindProgram("Tool.exe", folders), own + "Tool.exe");
    EXPECT_EQ(platform::FindProgram("../Tool.exe", folders), "");
    ASSERT_EQ(chdir(old), 0);
    std::system(("rm -rf '" + planted + "' '" + own + "'").c_str());
}

TEST(StartDetached, RunsTheProgramAndLeavesNoZombie) {
    std::string dir = MakeTempFolder();
    WriteScript(dir + "mark.sh", "touch '" + dir + "started'");
    ASSERT_TRUE(platform::StartDetachedPath(dir + "mark.sh"));
    bool started = false;
    // Polls up to 100 times at 20 ms, about 2 s, because the started program runs on its own.
    for (int i = 0; i < 100 && !started; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        started = platform::PathExists(dir + "started");
    }
    EXPECT_TRUE(started);
    // The intermediate child was reaped: no child of ours is left to wait for.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_FALSE(platform::StartDetached("no-such-program-here.exe"));
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
