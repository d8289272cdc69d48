// URLs. A file URL holds a path and its "file://" form: absoluteString percent-encodes what a URL
// cannot carry as is (blanks, non-ASCII bytes, "%", ...), as the platform does; path gives the
// plain path. URLWithString takes the text of a URL of any scheme and splits it into scheme,
// user, password, host, port, path, query and fragment; relative text is resolved against a
// base URL as the platform resolves links.
#pragma once
#include <string>
#include "Kits/Foundation/NSString.h"
#include "Kits/Foundation/NSValue.h"

class NSURL : public NSObject
{
    KITS_OBJC_CLASS(NSURL, NSObject)

public:
    NSURL() = default;
    explicit NSURL(std::string path);

    static kits::Ref<NSURL> fileURLWithPath(const NSString* path);
    // Null for text no URL can hold: bytes below 0x21 or above 0x7E, '"', '<', '>', '\\', '^',
    // '`', '{', '|', '}', a '%' not followed by two hex digits, or a port that is not a number.
    // Without "<scheme>:" at the start the URL has no scheme.
    static kits::Ref<NSURL> URLWithString(const NSString* text);
    // URLWithString:relativeToURL:; the text is resolved against the base (null base: as above).
    static kits::Ref<NSURL> URLWithString(const NSString* text, const NSURL* base);
    kits::Ref<NSURL> URLByAppendingPathComponent(const NSString* component) const;

    // Percent escapes decoded; for a URL from text, the part after the scheme and the authority
    // ("//host") up to a '?' or '#'.
    kits::Ref<NSString> path() const { return NSString::string(m_Path); }
    kits::Ref<NSString> absoluteString() const;
    // As written ("file" for file URLs); null without a scheme.
    kits::Ref<NSString> scheme() const { return m_Scheme.empty() ? nullptr : NSString::string(m_Scheme); }
    bool isFileURL() const { return m_Scheme == "file"; }
    // The parts of the authority, escapes decoded; null when the URL has none.
    kits::Ref<NSString> host() const { return m_HasHost ? NSString::string(m_Host) : nullptr; }
    kits::Ref<NSString> user() const { return m_HasUser ? NSString::string(m_User) : nullptr; }
    kits::Ref<NSString> password() const { return m_HasPassword ? NSString::string(m_Password) : nullptr; }
    // Null without a port.
    kits::Ref<NSNumber> port() const { return m_Port >= 0 ? NSNumber::numberWithInteger(m_Port) : nullptr; }
    // As written (escapes kept); null when absent.
    kits::Ref<NSString> query() const { return m_HasQuery ? NSString::string(m_Query) : nullptr; }
    kits::Ref<NSString> fragment() const { return m_HasFragment ? NSString::string(m_Fragment) : nullptr; }
    // What an HTTP request names: the path as written ("/" when empty), then "?" and the query.
    std::string requestTarget() const;
    const char* description() const override { return m_AbsoluteString.c_str(); }

private:
    bool parse(const std::string& text);

    std::string m_Path;
    std::string m_RawPath;
    std::string m_AbsoluteString;
    std::string m_Scheme = "file";
    std::string m_Host;
    std::string m_User;
    std::string m_Password;
    std::string m_Query;
    std::string m_Fragment;
    NSInteger m_Port = -1;
    bool m_HasHost = false;
    bool m_HasUser = false;
    bool m_HasPassword = false;
    bool m_HasQuery = false;
    bool m_HasFragment = false;
};

// An error with its description for people (the only part the kits' callers read).
class NSError : public NSObject
{
    KITS_OBJC_CLASS(NSError, NSObject)

public:
    NSError() = default;
    NSError(std::string domain, NSInteger code, std::string localizedDescription)
        : m_Domain(std::move(domain))
        , m_Code(code)
        , m_LocalizedDescription(std::move(localizedDescription))
    {
    }
    static kits::Ref<NSError> error(const char* domain, NSInteger code, const std::string& localizedDescription)
    {
        return kits::New<NSError>(domain, code, localizedDescription);
    }

    const std::string& domain() const { return m_Domain; }
    NSInteger code() const { return m_Code; }
    kits::Ref<NSString> localizedDescription() const { return NSString::string(m_LocalizedDescription); }
    // Nil unless one was given.
    kits::Ref<NSString> localizedFailureReason() const { return m_FailureReason.empty() ? nullptr : NSString::string(m_FailureReason); }
    void setLocalizedFailureReason(std::string reason) { m_FailureReason = std::move(reason); }
    const char* description() const override { return m_LocalizedDescription.c_str(); }

private:
    std::string m_Domain;
    NSInteger m_Code = 0;
    std::string m_LocalizedDescription;
    std::string m_FailureReason;
};
