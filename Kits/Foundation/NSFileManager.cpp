#include "Kits/Foundation/NSFileManager.h"
#include <cstdio>
#include <pthread.h>
#include <thread>
#include "Kits/Foundation/NSNotificationCenter.h"
#include <sys/stat.h>
#include "Kits/Sim/SimCloud.h"

const char* const NSUbiquityIdentityDidChangeNotification = "NSUbiquityIdentityDidChangeNotification";

KITS_OBJC_IMPLEMENT_CLASS(NSFileManager, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(KitsUbiquityIdentityToken, nullptr)

NSFileManager* NSFileManager::defaultManager()
{
    static NSFileManager* const s_Manager = new NSFileManager();
    return s_Manager;
}

KitsUbiquityIdentityToken::KitsUbiquityIdentityToken(const std::string& account)
{
    // Four 32-bit FNV-1a hashes of the account with different seeds: stable per account.
    m_Description = "<";
    for (uint32_t group = 0; group < 4; ++group)
    {
        uint32_t hash = 2166136261u ^ (group * 0x9e3779b9u);
        for (const char c : account)
            hash = (hash ^ uint8_t(c)) * 16777619u;
        char text[10];
        std::snprintf(text, sizeof(text), group == 0 ? "%08x" : " %08x", hash);
        m_Description += text;
    }
    m_Description += ">";
}

kits::Ref<NSObject> NSFileManager::ubiquityIdentityToken() const
{
    const kits::sim::CloudConfig& cloud = kits::sim::GetCloudConfig();
    if (!cloud.signedIn)
        return nullptr;
    return kits::New<KitsUbiquityIdentityToken>(cloud.account);
}

bool NSFileManager::fileExistsAtPath(const NSString* path) const
{
    return fileExistsAtPath(path, nullptr);
}

bool NSFileManager::fileExistsAtPath(const NSString* path, bool* isDirectory) const
{
    struct stat status;
    if (path == nullptr || stat(path->utf8().c_str(), &status) != 0)
        return false;
    if (isDirectory != nullptr)
        *isDirectory = S_ISDIR(status.st_mode);
    return true;
}

namespace kits::sim::cloud
{
namespace
{
void PostIdentityChange()
{
    std::thread poster([] {
        pthread_setname_np(pthread_self(), "ubiquity");
        NSNotificationCenter::defaultCenter()->postNotificationName(NSUbiquityIdentityDidChangeNotification, nullptr);
    });
    poster.join();
}
}

void SignIn(const std::string& account)
{
    CloudConfig& cloud = GetCloudConfig();
    if (cloud.signedIn && cloud.account == account)
        return;
    cloud.signedIn = true;
    cloud.account = account;
    PostIdentityChange();
}

void SignOut()
{
    if (!GetCloudConfig().signedIn)
        return;
    GetCloudConfig().signedIn = false;
    PostIdentityChange();
}
}
