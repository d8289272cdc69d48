// kestu_icloud_tool [--kits-home DIR] [--kits-cloud-dir DIR] set KEY VALUE | sync | fill PREFIX N | count PREFIX
// One simulated device running the native cloud plugin, as a process of its own: devices started
// with the same --kits-cloud-dir share the simulated iCloud service. Each run launches the
// plugin as the application does, then
//   set      stores the text under the key and synchronises;
//   sync     synchronises and prints every message the plugin sent to scripts, one a line
//            ("<object> <method> <text>");
//   fill     stores N keys "<PREFIX>-<i>", synchronising after each;
//   count    synchronises and prints how many keys start with "<PREFIX>-".
// Exit status 0 on success, 1 when a synchronisation failed, 2 for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "Game/Platform/iOS/iCloudManager.h"
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIApplication.h"
#include "Runtime/Scripting/PluginMessageQueue.h"
#include "Tools/Common/ToolUsage.h"

namespace
{
constexpr const char* kUsage = "[--kits-home DIR] [--kits-cloud-dir DIR] set KEY VALUE | sync | fill PREFIX N | count PREFIX";

void Launch()
{
    // The device runs the game, whose application ships the plugin's binding: the plugin starts
    // whatever bundle the tool itself runs from (a build without the managed assemblies has none).
    iCloudManager::sharedManager();
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidFinishLaunchingNotification, nullptr);
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidBecomeActiveNotification, nullptr);
    kits::sim::DrainGlobalQueue();
}

void DropMessages()
{
    PluginMessageQueue& queue = GetPluginMessageQueue();
    queue.mutex.Lock();
    queue.messages.clear();
    queue.mutex.Unlock();
}

void PrintMessages()
{
    PluginMessageQueue& queue = GetPluginMessageQueue();
    queue.mutex.Lock();
    for (const PluginMessage& message : queue.messages)
        printf("%s %s %s\n", message.objectName.c_str(), message.methodName.c_str(), message.argument.text.c_str());
    queue.messages.clear();
    queue.mutex.Unlock();
}

bool Synchronize()
{
    if (CloudKvsSynchronize())
        return true;
    fprintf(stderr, "the key-value store did not synchronise\n");
    return false;
}

int CountKeys(const std::string& prefix)
{
    char* json = CloudKvsGetAllKeysJson();
    int count = 0;
    const std::string quoted = "\"" + prefix + "-";
    for (const char* at = json != nullptr ? strstr(json, quoted.c_str()) : nullptr; at != nullptr; at = strstr(at + 1, quoted.c_str()))
        ++count;
    free(json);
    return count;
}
}

int main(int argc, char** argv)
{
    if (IsToolHelpRequest(argc, argv))
        return ToolUsageHelp(argv[0], kUsage);
    kits::sim::ApplyArguments(argc, argv);
    if (!kits::sim::GetArgumentErrors().empty())
        return ToolUsageError(argv[0], kUsage, "%s", kits::sim::GetArgumentErrors().front().c_str());
    if (!kits::sim::GetUnhandledArguments().empty())
        return ToolUsageError(argv[0], kUsage, "unknown flag '%s'", kits::sim::GetUnhandledArguments().front().c_str());
    if (argc < 2)
        return ToolUsageError(argv[0], kUsage, "the command is missing");
    const std::string command = argv[1];
    const int expected = command == "set" || command == "fill" ? 4 : command == "count" ? 3 : command == "sync" ? 2 : -1;
    if (expected < 0)
        return ToolUsageError(argv[0], kUsage, "unknown command '%s'", argv[1]);
    if (argc != expected)
        return ToolUsageError(argv[0], kUsage, "'%s' takes %d argument(s)", argv[1], expected - 2);
    int fills = 0;
    if (command == "fill")
    {
        char* end = nullptr;
        const long count = strtol(argv[3], &end, 10);
        if (end == argv[3] || *end != 0 || count < 0 || count > 1000)
            return ToolUsageError(argv[0], kUsage, "'%s' is no key count from 0 to 1000", argv[3]);
        fills = int(count);
    }

    Launch();
    DropMessages();
    if (command == "set")
    {
        CloudKvsSetString(argv[3], argv[2]);
        if (!Synchronize())
            return 1;
        printf("synchronized %s\n", argv[2]);
    }
    else if (command == "sync")
    {
        if (!Synchronize())
            return 1;
        kits::sim::DrainGlobalQueue();
        PrintMessages();
    }
    else if (command == "fill")
    {
        for (int i = 0; i < fills; ++i)
        {
            const std::string key = std::string(argv[2]) + "-" + std::to_string(i);
            CloudKvsSetString(std::to_string(i).c_str(), key.c_str());
            if (!Synchronize())
                return 1;
        }
        printf("filled %d\n", fills);
    }
    else
    {
        if (!Synchronize())
            return 1;
        printf("keys %s: %d\n", argv[2], CountKeys(argv[2]));
    }
    return 0;
}
