// Engine version numbers ("4.2.10f3") and the engine build's own version texts.
#pragma once
#include <cstdint>

class VersionNumber
{
public:
    enum ReleaseType : int32_t
    {
        kAlpha = 0,        // "a"
        kBeta = 1,         // "b"
        kFinal = 2,        // "f"
        kPatch = 3,        // "p"
        kExperimental = 4, // "x"
    };

    // Parses major.minor.patch, a release letter and a revision. A malformed text logs an
    // error; the fields parsed before it keep their values, the rest stay 0.
    explicit VersionNumber(const char* text);

    int32_t GetMajor() const { return m_Major; }
    int32_t GetMinor() const { return m_Minor; }
    int32_t GetPatch() const { return m_Patch; }
    int32_t GetReleaseType() const { return m_ReleaseType; }
    int32_t GetRevision() const { return m_Revision; }

    // Field by field, in order, signed.
    bool operator<(const VersionNumber& other) const;

private:
    int32_t m_Major = 0;
    int32_t m_Minor = 0;
    int32_t m_Patch = 0;
    int32_t m_ReleaseType = 0;
    int32_t m_Revision = 0;
};

// The engine build's version, parsed once.
const VersionNumber& GetEngineVersionNumber();
// The engine build's version text, e.g. "1.0.0f1".
const char* GetEngineVersion();
// The release branch the engine was built from.
const char* GetEngineBranch();
// The version followed by the build identifier in parentheses.
const char* GetFullEngineVersion();
// The version and the build identifier joined by "_" (24 characters).
const char* GetEngineVersionWithBuildId();
