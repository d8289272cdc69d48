#include "Runtime/Utilities/VersionNumber.h"
#include "Runtime/Logging/LogAssert.h"

#define KESTU_ENGINE_VERSION "1.0.0f1"
#define KESTU_ENGINE_BUILD_ID "3c2f7d9a1b4e6058"

namespace
{
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void ReportVersionError(const char* expected, char got)
{
    ErrorStringMsg("Invalid version provided - %s or end of string expected, got %c", expected, got);
}

enum class FieldResult
{
    Parsed,
    AtEnd,
    Error,
};

// A run of decimal digits. Values past 32 bits wrap instead of overflowing.
FieldResult ParseNumber(const char*& p, int32_t& out)
{
    if (*p == 0)
        return FieldResult::AtEnd;
    if (!IsDigit(*p))
    {
        ReportVersionError("number digit(0 - 9)", *p);
        return FieldResult::Error;
    }
    uint32_t value = 0;
    while (IsDigit(*p))
        value = value * 10u + uint32_t(*p++ - '0');
    out = int32_t(value);
    return FieldResult::Parsed;
}

// "." and a number, or the end of the text.
FieldResult ParseSeparatedNumber(const char*& p, int32_t& out)
{
    if (*p == 0)
        return FieldResult::AtEnd;
    if (*p != '.')
    {
        ReportVersionError("separator (.)", *p);
        return FieldResult::Error;
    }
    ++p;
    return ParseNumber(p, out);
}
}

VersionNumber::VersionNumber(const char* text)
{
    if (text == nullptr)
        return;
    const char* p = text;
    if (ParseNumber(p, m_Major) == FieldResult::Error)
        return;
    if (ParseSeparatedNumber(p, m_Minor) == FieldResult::Error)
        return;
    if (ParseSeparatedNumber(p, m_Patch) == FieldResult::Error)
        return;

    switch (*p)
    {
        case 0: m_ReleaseType = kFinal; return;
        case 'a': case 'A': m_ReleaseType = kAlpha; break;
        case 'b': case 'B': m_ReleaseType = kBeta; break;
        case 'f': case 'F': m_ReleaseType = kFinal; break;
        case 'p': case 'P': m_ReleaseType = kPatch; break;
        case 'x': case 'X': m_ReleaseType = kExperimental; return; // no revision after "x"
        default:
            ReportVersionError("release type(a|b|f|p|x)", *p);
            return;
    }
    ++p;
    ParseNumber(p, m_Revision);
}

bool VersionNumber::operator<(const VersionNumber& other) const
{
    const int32_t mine[5] = {m_Major, m_Minor, m_Patch, m_ReleaseType, m_Revision};
    const int32_t theirs[5] = {other.m_Major, other.m_Minor, other.m_Patch, other.m_ReleaseType, other.m_Revision};
    for (int i = 0; i < 5; ++i)
    {
        if (mine[i] != theirs[i])
            return mine[i] < theirs[i];
    }
    return false;
}

const VersionNumber& GetEngineVersionNumber()
{
    static const VersionNumber s_EngineVersion(KESTU_ENGINE_VERSION);
    return s_EngineVersion;
}

const char* GetEngineVersion() { return KESTU_ENGINE_VERSION; }
const char* GetEngineBranch() { return "trunk"; }
const char* GetFullEngineVersion() { return KESTU_ENGINE_VERSION " (" KESTU_ENGINE_BUILD_ID ")"; }
const char* GetEngineVersionWithBuildId() { return KESTU_ENGINE_VERSION "_" KESTU_ENGINE_BUILD_ID; }

namespace
{
// Parsed during static initialisation, as the engine's process-wide version.
[[maybe_unused]] const VersionNumber& s_EngineVersionAtStart = GetEngineVersionNumber();
}
