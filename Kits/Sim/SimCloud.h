// The simulated iCloud account and service of this device: who is signed in, where the service
// keeps its data, and the knobs of the key-value store and CloudKit. The service lives in a
// folder that several simulated devices (processes with their own homes) can share:
// --kits-cloud-dir, else "kits-cloud" beside an explicit home folder, else inside a temporary
// home (so unrelated processes never share one).
//
// Reset() restores the defaults: signed in as "kits-user", CloudKit account status 1
// (available), the default container only.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kits::sim
{
struct CloudConfig
{
    CloudConfig() = default;
    CloudConfig& operator=(const CloudConfig& other)
    {
        signedIn = other.signedIn.load();
        account = other.account;
        cloudKitStatus = other.cloudKitStatus;
        containers = other.containers;
        cloudDir = other.cloudDir;
        kvsKeyQuota = other.kvsKeyQuota;
        kvsByteQuota = other.kvsByteQuota;
        documentsAvailable = other.documentsAvailable.load();
        return *this;
    }

    // Read by the kits' threads, switched by the simulator's controls.
    std::atomic<bool> signedIn{true};
    std::string account = "kits-user";
    // CloudKit's account status: 0 could not determine, 1 available, 2 restricted, 3 no account.
    int32_t cloudKitStatus = 1;
    // Container identifiers CloudKit knows besides the default one.
    std::vector<std::string> containers;
    // "": the default place (see above).
    std::string cloudDir;
    // The key-value store's limits: keys and bytes of all values together.
    uint32_t kvsKeyQuota = 1024;
    uint64_t kvsByteQuota = 1024 * 1024;
    // iCloud documents are on for this device.
    std::atomic<bool> documentsAvailable{true};
};

CloudConfig& GetCloudConfig();
// The service folder (made on first use, no trailing '/').
std::string CloudPath();
}
