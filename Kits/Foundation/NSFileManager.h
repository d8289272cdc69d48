// The file manager: file tests and the user's iCloud identity. The identity token is an opaque
// object, equal for the same account; its description is "<" + four groups of 8 hex digits
// separated by blanks + ">". Signed out (Kits/Sim/SimCloud.h), there is no token.
#pragma once
#include <string>
#include "Kits/Foundation/NSString.h"

// Posted when the user signs in, signs out or switches accounts.
extern const char* const NSUbiquityIdentityDidChangeNotification;

class NSFileManager : public NSObject
{
    KITS_OBJC_CLASS(NSFileManager, NSObject)

public:
    static NSFileManager* defaultManager();

    kits::Ref<NSObject> ubiquityIdentityToken() const;
    bool fileExistsAtPath(const NSString* path) const;
    bool fileExistsAtPath(const NSString* path, bool* isDirectory) const;
};

// The identity token of an account.
class KitsUbiquityIdentityToken : public NSObject
{
    KITS_OBJC_CLASS(KitsUbiquityIdentityToken, NSObject)

public:
    KitsUbiquityIdentityToken() = default;
    explicit KitsUbiquityIdentityToken(const std::string& account);
    const char* description() const override { return m_Description.c_str(); }

private:
    std::string m_Description;
};

// The account seen from the simulator: each change posts NSUbiquityIdentityDidChangeNotification
// from a thread of its own ("ubiquity"), as the system does, and returns once it was delivered.
namespace kits::sim::cloud
{
void SignIn(const std::string& account);
void SignOut();
}
