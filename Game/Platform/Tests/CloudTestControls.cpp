// What the C# cloud tests steer on the simulated device, exported by the test host so the tests
// reach it the way the binding reaches the plugin.
#include "Game/Platform/iOS/iCloudManager.h"
#include "Kits/Foundation/NSFileManager.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/Foundation/NSString.h"
#include "Kits/Foundation/NSUbiquitousKeyValueStore.h"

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
}
