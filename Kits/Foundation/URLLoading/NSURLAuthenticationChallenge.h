// Authentication of URL connections: the protection space a server names (its host, port,
// protocol, realm and method; for the server-trust method the server's trust object), the
// credentials that answer it (a user with a password, or a trust the client accepts) and the
// challenge a connection hands its delegate. The delegate answers through the challenge's sender,
// at once or later, from any thread; the connection waits for the answer.
// The method names are constants: compare them by identity, as the platform's callers do.
#pragma once
#include <string>
#include "Kits/Foundation/NSURLResponse.h"
#include "Kits/Security/Security.h"

extern const char* const NSURLAuthenticationMethodDefault;
extern const char* const NSURLAuthenticationMethodHTTPBasic;
extern const char* const NSURLAuthenticationMethodServerTrust;

class NSURLProtectionSpace : public NSObject
{
    KITS_OBJC_CLASS(NSURLProtectionSpace, NSObject)

public:
    NSURLProtectionSpace() = default;
    NSURLProtectionSpace(std::string host, NSInteger port, std::string protocol, std::string realm, const char* method, SecTrustRef trust)
        : m_Host(std::move(host)), m_Port(port), m_Protocol(std::move(protocol)), m_Realm(std::move(realm)), m_Method(method), m_Trust(trust)
    {
    }

    kits::Ref<NSString> host() const { return NSString::string(m_Host); }
    NSInteger port() const { return m_Port; }
    kits::Ref<NSString> protocol() const { return NSString::string(m_Protocol); }
    // Null without a realm.
    kits::Ref<NSString> realm() const { return m_Realm.empty() ? nullptr : NSString::string(m_Realm); }
    const char* authenticationMethod() const { return m_Method; }
    // The server's trust for the server-trust method, else null.
    SecTrustRef serverTrust() const { return m_Trust.get(); }

private:
    std::string m_Host;
    NSInteger m_Port = 0;
    std::string m_Protocol;
    std::string m_Realm;
    const char* m_Method = NSURLAuthenticationMethodDefault;
    kits::Ref<SecTrust> m_Trust;
};

enum NSURLCredentialPersistence : NSUInteger
{
    NSURLCredentialPersistenceNone = 0,
    NSURLCredentialPersistenceForSession = 1,
    NSURLCredentialPersistencePermanent = 2,
    NSURLCredentialPersistenceSynchronizable = 3,
};

class NSURLCredential : public NSObject
{
    KITS_OBJC_CLASS(NSURLCredential, NSObject)

public:
    NSURLCredential() = default;

    static kits::Ref<NSURLCredential> credentialForTrust(SecTrustRef trust);
    static kits::Ref<NSURLCredential> credentialWithUser(const NSString* user, const NSString* password, NSURLCredentialPersistence persistence);

    kits::Ref<NSString> user() const { return m_HasUser ? NSString::string(m_User) : nullptr; }
    kits::Ref<NSString> password() const { return m_HasUser ? NSString::string(m_Password) : nullptr; }
    bool hasPassword() const { return m_HasUser; }
    NSURLCredentialPersistence persistence() const { return m_Persistence; }
    SecTrustRef trust() const { return m_Trust.get(); }

private:
    std::string m_User;
    std::string m_Password;
    bool m_HasUser = false;
    NSURLCredentialPersistence m_Persistence = NSURLCredentialPersistenceNone;
    kits::Ref<SecTrust> m_Trust;
};

class NSURLAuthenticationChallenge;

// The answers to a challenge; the first answer counts, later ones are ignored.
class NSURLAuthenticationChallengeSender : public NSObject
{
    KITS_OBJC_CLASS(NSURLAuthenticationChallengeSender, NSObject)

public:
    virtual void useCredential(NSURLCredential* credential, NSURLAuthenticationChallenge* challenge) {}
    virtual void continueWithoutCredentialForAuthenticationChallenge(NSURLAuthenticationChallenge* challenge) {}
    virtual void cancelAuthenticationChallenge(NSURLAuthenticationChallenge* challenge) {}
    virtual void performDefaultHandlingForAuthenticationChallenge(NSURLAuthenticationChallenge* challenge) {}
    virtual void rejectProtectionSpaceAndContinueWithChallenge(NSURLAuthenticationChallenge* challenge) {}
};

class NSURLAuthenticationChallenge : public NSObject
{
    KITS_OBJC_CLASS(NSURLAuthenticationChallenge, NSObject)

public:
    NSURLAuthenticationChallenge() = default;
    NSURLAuthenticationChallenge(NSURLProtectionSpace* space, NSInteger previousFailureCount, NSURLResponse* failureResponse, NSURLAuthenticationChallengeSender* sender)
        : m_Space(space), m_PreviousFailureCount(previousFailureCount), m_FailureResponse(failureResponse), m_Sender(sender)
    {
    }

    NSURLProtectionSpace* protectionSpace() const { return m_Space.get(); }
    // Null: the system keeps no credentials here.
    NSURLCredential* proposedCredential() const { return nullptr; }
    // The challenges of this space the connection already answered in vain.
    NSInteger previousFailureCount() const { return m_PreviousFailureCount; }
    // The answer that asked for authentication (null for server trust).
    NSURLResponse* failureResponse() const { return m_FailureResponse.get(); }
    NSURLAuthenticationChallengeSender* sender() const { return m_Sender.get(); }

private:
    kits::Ref<NSURLProtectionSpace> m_Space;
    NSInteger m_PreviousFailureCount = 0;
    kits::Ref<NSURLResponse> m_FailureResponse;
    kits::Ref<NSURLAuthenticationChallengeSender> m_Sender;
};
