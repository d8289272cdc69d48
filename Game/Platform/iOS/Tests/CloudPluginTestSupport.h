// A simulated device for the cloud plugin: its own home and a service folder that a second
// device can share, the plugin started as at launch, the plugin's log lines and the messages it
// queued for scripts.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "Game/Platform/iOS/iCloudManager.h"
#include "Kits/CloudKit/CloudKit.h"
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/NSPathUtilities.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/Sim/SimCloud.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIApplication.h"
#include "Runtime/Scripting/PluginMessageQueue.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace cloudplugintest
{
struct Message
{
    std::string object;
    std::string method;
    std::string text;
    bool operator==(const Message&) const = default;
};

inline std::ostream& operator<<(std::ostream& stream, const Message& message)
{
    return stream << "(" << message.object << ", " << message.method << ", " << message.text << ")";
}

// The queued messages, taken out of the engine's queue.
inline std::vector<Message> TakeMessages()
{
    PluginMessageQueue& queue = GetPluginMessageQueue();
    queue.mutex.Lock();
    std::vector<Message> taken;
    for (const PluginMessage& message : queue.messages)
        taken.push_back(Message{message.objectName.c_str(), message.methodName.c_str(), message.argument.text.c_str()});
    queue.messages.clear();
    queue.mutex.Unlock();
    return taken;
}

class LogLines
{
public:
    LogLines() { NSLogSetCaptureHook(&Capture); }
    ~LogLines() { NSLogSetCaptureHook(nullptr); }
    static std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return std::exchange(Lines(), {});
    }

private:
    static void Capture(const char* text)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().push_back(text);
    }
    static std::mutex& Mutex()
    {
        static std::mutex s_Mutex;
        return s_Mutex;
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> s_Lines;
        return s_Lines;
    }
};

// The text of a returned copy, released with free as the binding does.
inline std::string Owned(char* text, bool* wasNull = nullptr)
{
    if (wasNull != nullptr)
        *wasNull = text == nullptr;
    std::string copy = text != nullptr ? text : "";
    free(text);
    return copy;
}

class CloudDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseDevice(m_HomeA.Path());
        TakeMessages();
    }
    void TearDown() override
    {
        // Work still queued by this test runs against this test's device.
        kits::sim::DrainGlobalQueue();
        kits::sim::cloud::DrainCloudKit();
        TakeMessages();
        kits::sim::Reset();
    }

    // Starts the simulator with that home (the service folder stays shared) and loads the plugin.
    void UseDevice(const std::string& home)
    {
        // The last device's queued work (its container look-up) reads the configuration reset here.
        kits::sim::DrainGlobalQueue();
        kits::sim::cloud::DrainCloudKit();
        kits::sim::Reset();
        kits::sim::GetConfig().homePath = home;
        kits::sim::GetConfig().bundlePath = m_Bundle.Path();
        kits::sim::GetCloudConfig().cloudDir = m_Cloud.Path();
        ShipBinding(true);
        iCloudManager::load();
    }
    // The game's application ships the plugin's managed binding; another game's does not.
    void ShipBinding(bool ship)
    {
        const std::string path = m_Bundle.Path() + "/" + kCloudBindingAssemblyPath;
        if (!ship)
        {
            remove(path.c_str());
            return;
        }
        kits::MakeFolders(path.substr(0, path.rfind('/')));
        if (FILE* file = fopen(path.c_str(), "w"))
            fclose(file);
    }
    // What the system posts at launch: launching finished, then the first activation.
    static void Launch()
    {
        NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidFinishLaunchingNotification, nullptr);
        Activate();
    }
    static void Activate() { NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidBecomeActiveNotification, nullptr); }

    TemporaryFolder m_Bundle{"cloud-bundle"};
    TemporaryFolder m_HomeA{"cloud-home-a"};
    TemporaryFolder m_HomeB{"cloud-home-b"};
    TemporaryFolder m_Cloud{"cloud-service"};
    LogLines m_Log;
};
}
