// A save survives the process being killed at any point of a write: a child process of this
// host writes records through the length-prefixed file manager without end and is killed with
// SIGKILL at random points; the save must then read back as one whole record.
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "Kits/Sim/SimConfig.h"
#include "Runtime/Mono/Tests/Harness/ManagedTestHost.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Testing/TemporaryFolder.h"

extern char** environ;

namespace
{
constexpr const char* kWriterVariable = "KESTU_SAVE_WRITER";
constexpr int kKills = 20;
constexpr const char* kStepVariable = "KESTU_SAVE_STEP";

std::string ManagedText(ScriptingObjectPtr text)
{
    return text != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(text)).c_str() : "";
}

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

// The home of the children, inside this process's own: they are killed before they could remove
// a temporary home of their own.
std::string ChildHome()
{
    const std::string home = kits::sim::HomePath() + "/child-home";
    mkdir(home.c_str(), 0755);
    return home;
}

// A child process running the arguments (the program looked up in PATH) with one more environment
// variable, unless it is empty, and the children's home; standard output is dropped.
pid_t Spawn(std::vector<std::string> arguments, const std::string& variable)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        if (std::strncmp(*entry, "KITS_HOME=", 10) != 0)
            environment.emplace_back(*entry);
    }
    environment.push_back("KITS_HOME=" + ChildHome());
    if (!variable.empty())
        environment.push_back(variable);
    std::vector<char*> environmentPointers;
    for (std::string& entry : environment)
        environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);
    std::vector<char*> argumentPointers;
    for (std::string& argument : arguments)
        argumentPointers.push_back(argument.data());
    argumentPointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argumentPointers[0], &actions, nullptr, argumentPointers.data(), environmentPointers.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// This binary again, running only the named test.
std::vector<std::string> Self(const char* test)
{
    return {std::filesystem::read_symlink("/proc/self/exe").string(), std::string("--gtest_filter=") + test};
}

// The writer: this binary again, running only this test, with the save's folder in the environment.
pid_t SpawnWriter(const std::string& folder)
{
    return Spawn(Self("SaveFiles.KillDuringWrite"), std::string(kWriterVariable) + "=" + folder);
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
    // Removed with the test, pass or fail.
    const TemporaryFolder scratch("kestu-kill");
    ASSERT_FALSE(scratch.Path().empty());
    const std::filesystem::path folder = scratch.Path();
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
}

namespace
{
// The system calls a save makes on its file, its temporary file and its folder, a group each.
const std::vector<std::string> kSaveCalls = {"unlink,unlinkat", "open,openat,creat", "write,pwrite64,writev", "ftruncate",
    "fsync,fdatasync", "link,linkat", "rename,renameat,renameat2"};

// The exit status of a child, once it ends.
int Reap(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return status;
}

// This test's child under strace, which sees the calls on the save, its temporary file and its
// folder; rest holds strace's further options.
std::vector<std::string> Traced(const std::filesystem::path& folder, std::vector<std::string> rest)
{
    std::vector<std::string> arguments = {"strace", "-f", "-qq", "-P", (folder / "save").string(), "-P", (folder / "save.tmp").string(),
        "-P", folder.string()};
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    std::vector<std::string> self = Self("SaveFiles.KillAtEachStepOfASave");
    arguments.insert(arguments.end(), self.begin(), self.end());
    return arguments;
}
}

// A save survives the process being killed at each step of it: a child of this host makes one save
// of record 2 (the first save of its name, or a later one over record 1) under strace, which kills
// it with SIGKILL on entry to the n-th call of one system call on the save, its temporary file or
// its folder, for every such call the save makes. After each kill the save reads back as the old
// record or the new one, whole; the next save, failing part-way, leaves that record too, and the
// one after it replaces it and leaves nothing else in the folder.
TEST(SaveFiles, KillAtEachStepOfASave)
{
    if (const char* save = getenv(kStepVariable))
    {
        CallWriter("Write", {save, "2"});
        return;
    }
    const pid_t probe = Spawn({"strace", "-o", "/dev/null", "true"}, "");
    if (probe <= 0)
        GTEST_SKIP() << "no strace here";
    const int probed = Reap(probe);
    if (!WIFEXITED(probed) || WEXITSTATUS(probed) != 0)
        GTEST_SKIP() << "strace cannot trace here";
    // Removed with the test, pass or fail; the call log lies beside the save's folder, which
    // must hold nothing else.
    const TemporaryFolder scratch("kestu-steps");
    const TemporaryFolder logs("kestu-steps-log");
    ASSERT_FALSE(scratch.Path().empty() || logs.Path().empty());
    const std::filesystem::path folder = scratch.Path();
    const std::string save = (folder / "save").string();
    const std::string variable = std::string(kStepVariable) + "=" + save;
    auto fresh = [&](bool later) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            std::filesystem::remove_all(entry.path());
        if (later)
            CallWriter("Write", {save, "1"});
    };
    for (bool later : {false, true})
    {
        // Which calls the save makes, from one traced run.
        fresh(later);
        const std::string log = logs / "save.calls";
        std::string groups;
        for (const std::string& group : kSaveCalls)
            groups += (groups.empty() ? "" : ",") + group;
        pid_t traced = Spawn(Traced(folder, {"-o", log, "-e", "trace=" + groups}), variable);
        ASSERT_GT(traced, 0);
        const int tracedStatus = Reap(traced);
        ASSERT_TRUE(WIFEXITED(tracedStatus) && WEXITSTATUS(tracedStatus) == 0) << "the traced save failed";
        EXPECT_EQ("2", ManagedText(CallWriter("Whole", {save})));
        std::map<std::string, int> counts;
        std::ifstream calls(log);
        for (std::string line; std::getline(calls, line);)
        {
            size_t name = line.find_first_not_of("0123456789 ");
            if (name == std::string::npos || line.compare(name, 4, "<...") == 0)
                continue;
            const std::string call = line.substr(name, line.find('(', name) - name);
            for (const std::string& group : kSaveCalls)
                if (("," + group + ",").find("," + call + ",") != std::string::npos)
                    counts[group]++;
        }
        std::filesystem::remove(log);
        ASSERT_GE(counts["rename,renameat,renameat2"] + counts["link,linkat"], 1) << "no call moved the save into place";

        for (const auto& [group, count] : counts)
        {
            for (int n = 1; n <= count; ++n)
            {
                const std::string step =
                    group.substr(0, group.find(',')) + " " + std::to_string(n) + (later ? " of a later save" : " of a first save");
                fresh(later);
                const std::string inject = "inject=" + group + ":signal=SIGKILL:when=" + std::to_string(n);
                pid_t killed = Spawn(Traced(folder, {"-o", "/dev/null", "-e", "trace=" + group, "-e", inject}), variable);
                ASSERT_GT(killed, 0);
                const int status = Reap(killed);
                EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) || (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL))
                    << step << ": the save was not killed (status " << status << ")";
                const std::string left = ManagedText(CallWriter("Whole", {save}));
                EXPECT_TRUE(left == "2" || left == (later ? "1" : "absent")) << step << ": the save holds " << left;
                CallWriter("TornWrite", {save});
                EXPECT_EQ(left, ManagedText(CallWriter("Whole", {save}))) << step << ", then a save that failed part-way";
                CallWriter("Write", {save, "3"});
                EXPECT_EQ("3", ManagedText(CallWriter("Whole", {save}))) << step << ", then a whole save";
                std::vector<std::string> names;
                for (const auto& entry : std::filesystem::directory_iterator(folder))
                    names.push_back(entry.path().filename().string());
                EXPECT_EQ(std::vector<std::string>{"save"}, names) << step;
            }
        }
    }
}
