// A save survives the process being killed at any point of a write: a child process of this
// host writes records through the length-prefixed file manager without end and is killed with
// SIGKILL at random points; the save must then read back as one whole record.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Mono/Tests/Harness/ManagedTestHost.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

extern char** environ;

namespace
{
constexpr const char* kWriterVariable = "KESTU_SAVE_WRITER";
constexpr int kKills = 20;

ScriptingObjectPtr CallWriter(const char* method, std::initializer_list<std::string> arguments)
{
    ScriptingInvocation call(ManagedTestClass("PlatformTests", "SaveFileWriter"), method);
    for (const std::string& argument : arguments)
        call.Arguments().AddString(argument.c_str());
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(&exception);
    EXPECT_EQ(nullptr, exception) << method << " raised an exception";
    return result;
}

// The writer: this binary again, running only this test, with the save's folder in the environment.
pid_t SpawnWriter(const std::string& folder)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    environment.push_back(std::string(kWriterVariable) + "=" + folder);
    std::vector<char*> environmentPointers;
    for (std::string& entry : environment)
        environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=SaveFiles.KillDuringWrite";
    char* arguments[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, arguments, environmentPointers.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Kills and reaps the writer however the test leaves.
struct Writer
{
    pid_t pid;
    ~Writer()
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};
}

TEST(SaveFiles, KillDuringWrite)
{
    if (const char* folder = getenv(kWriterVariable))
    {
        // The child: writes until it is killed.
        CallWriter("WriteForever", {std::string(folder) + "/save", std::string(folder) + "/ready"});
        return;
    }
    char pattern[] = "/tmp/kestu-kill-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::filesystem::path folder = pattern;
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pause(0, 30);
    for (int round = 0; round < kKills; ++round)
    {
        std::filesystem::remove(folder / "ready");
        Writer writer{SpawnWriter(folder)};
        ASSERT_GT(writer.pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::exists(folder / "ready"))
        {
            int status = 0;
            ASSERT_EQ(0, waitpid(writer.pid, &status, WNOHANG)) << "the writer ended before writing";
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the writer did not start in time";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        kill(writer.pid, SIGKILL);
        waitpid(writer.pid, nullptr, 0);
        writer.pid = -1;
        ScriptingObjectPtr problem = CallWriter("Check", {(folder / "save").string()});
        ASSERT_EQ(nullptr, problem) << "round " << round << ", seed " << seed << ": "
                                    << ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(problem)).c_str();
    }
    std::filesystem::remove_all(folder);
}
