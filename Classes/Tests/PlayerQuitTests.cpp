// The player quits in its normal time while a movie's download is stalled: a server on 127.0.0.1
// accepts the movie's request and says nothing, and a 60-frame run of the player (a process of
// its own, on content the builder writes) ends, with virtual time and without, because its quit
// aborts the request and the stalled connection is closed by the player, not by the server's
// own bound.
#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "Runtime/Testing/LoopbackHttpServer.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"

extern char** environ;

namespace
{
// Runs the program with the arguments, its output into the log file; the exit status, or -1 when
// it could not start or did not end within the bound (then it is killed).
int RunProgram(const std::vector<std::string>& arguments, const std::string& log)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    // Far beyond a normal run, far below the stalled request's 60 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Answers nothing: waits until the client closes the connection (or its own 10 s bound) and
// notes which came first.
struct StalledServer
{
    StalledServer()
        : server([this](const loopback::Request&, loopback::Connection& connection) {
            const bool byClient = connection.WaitForClose();
            std::lock_guard<std::mutex> lock(mutex);
            ++ended;
            closedByClient += byClient ? 1 : 0;
            changed.notify_all();
        })
    {
    }
    // The stalled connections once their handlers returned: (ended, closed by the client).
    std::pair<int, int> WaitForEnds(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return ended >= count; });
        return {ended, closedByClient};
    }

    std::mutex mutex;
    std::condition_variable changed;
    int ended = 0;
    int closedByClient = 0;
    loopback::Server server;
};

TEST(PlayerQuit, AStalledMovieDownloadDoesNotHoldTheQuit)
{
    StalledServer stalled;
    TemporaryFolder folder("kestu-player-quit");
    ASSERT_FALSE(folder.Path().empty());
    const std::string url = stalled.server.Url("/movie.webm");
    std::ofstream(folder / "scene.json") << R"({"scenes": [{"name": "Level0", "objects": [
        {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
            "components": [{"class": "Camera", "fields": {"orthographic": true, "orthographic size": 1, "m_ClearFlags": 2}}]},
        {"name": "Projector", "components": [{"class": "VideoPlayer", "fields": {"m_DataSource": 1, "m_Url": ")"
                                         << url << R"(", "m_RenderMode": 4, "m_AudioOutputMode": 0, "m_PlayOnAwake": true}}]}]}]})";
    ASSERT_EQ(0, RunProgram({KESTU_CONTENT_BUILDER, folder / "scene.json", "--out", folder / "Bundle/Data"}, folder / "build.log"))
        << testfiles::ReadWholeFile(folder / "build.log");

    int runs = 0;
    for (const bool virtualTime : {true, false})
    {
        std::vector<std::string> arguments = {KESTU_PLAYER, "--kits-bundle", folder / "Bundle", "--kits-home", folder / "home", "--kits-frames", "60",
            "--kits-screen", "64x48@1"};
        if (virtualTime)
            arguments.push_back("--kits-virtual-time");
        const std::string log = folder / "run.log";
        EXPECT_EQ(0, RunProgram(arguments, log)) << testfiles::ReadWholeFile(log);
        ++runs;
        // The player asked for the movie and, quitting, closed the connection it waited on.
        EXPECT_EQ(size_t(runs), stalled.server.ConnectionCount()) << (virtualTime ? "virtual time" : "real time");
        EXPECT_EQ(std::make_pair(runs, runs), stalled.WaitForEnds(runs)) << (virtualTime ? "virtual time" : "real time");
        EXPECT_NE(std::string::npos, testfiles::ReadWholeFile(log).find("applicationWillTerminate"));
    }
}
}
