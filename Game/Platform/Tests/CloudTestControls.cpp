// What the C# cloud tests steer on the simulated device, exported by the test host so the tests
// reach it the way the binding reaches the plugin.
#include <atomic>
#include <cstdlib>
#include "Game/Platform/iOS/iCloudManager.h"
#include "Kits/Foundation/NSFileManager.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/Foundation/NSString.h"
#include "Kits/Foundation/NSUbiquitousKeyValueStore.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Mono/Tests/Harness/ManagedTestHost.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

extern "C" {
__attribute__((visibility("default"))) void KestuTestCloudSetSignedIn(bool signedIn)
{
    if (signedIn)
        kits::sim::cloud::SignIn("kits-user");
    else
        kits::sim::cloud::SignOut();
}

// Runs the plugin's container lookup to its end.
__attribute__((visibility("default"))) void KestuTestCloudLookUpContainer()
{
    iCloudManager::sharedManager()->lookUpDocumentContainer();
    kits::sim::DrainGlobalQueue();
}

// Another device writes a text entry to the service (null removes the key).
__attribute__((visibility("default"))) void KestuTestCloudServerSetString(const char* key, const char* value)
{
    if (value == nullptr)
        kits::sim::cloud::ServerRemoveKey(key);
    else
        kits::sim::cloud::ServerSetKey(key, NSString::string(value).get());
}

__attribute__((visibility("default"))) int64_t KestuTestCloudSynchronizeCount()
{
    return kits::sim::cloud::SynchronizeCount();
}

namespace
{
std::atomic<uint64_t> s_CountedFrees{0};
}

__attribute__((visibility("default"))) void KestuTestCloudCountingFree(void* memory)
{
    if (memory != nullptr)
        s_CountedFrees.fetch_add(1);
    free(memory);
}

__attribute__((visibility("default"))) int64_t KestuTestCloudTextsOutstanding()
{
    return int64_t(CloudPluginTextsReturned()) - int64_t(s_CountedFrees.load());
}

__attribute__((visibility("default"))) int64_t KestuTestCloudTextsFreed()
{
    return int64_t(s_CountedFrees.load());
}
}

namespace
{
// The receiver's class initialiser, which makes the receiver once per process.
constexpr const char* kReceiverClassInitialiser = "Platform.iOS.CloudManager:.cctor";
[[maybe_unused]] const bool s_ReceiverCounted = CountManagedCalls(kReceiverClassInitialiser);

// After every test: the receiver again, once its class has made one (the host destroyed it with
// the test's objects).
void ResetCloudHost()
{
    if (ManagedCallCount(kReceiverClassInitialiser) <= 0)
        return;
    ScriptingInvocation ensure(ScriptingClassGetMethod(ManagedTestClass("PlatformTests", "CloudHost"), "EnsureReceiver", 0));
    ScriptingExceptionPtr exception = nullptr;
    ensure.Invoke(&exception);
}

// The binding's free is bound on its first use: from the start of the process it is a counting
// one, so that any test may count the texts freed, whatever ran before it.
void CountCloudFrees()
{
    MapManagedNativeImport("__Internal", "free", "__Internal", "KestuTestCloudCountingFree");
}

[[maybe_unused]] const bool s_CloudHostExtended = AddManagedTestHostExtension({&CountCloudFrees, nullptr, &ResetCloudHost});
}
