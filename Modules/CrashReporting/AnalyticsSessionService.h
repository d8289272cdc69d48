// The cloud identity of this installation and project, as the crash reports carry it: the user
// id (kept stable across runs: the player preferences first, then the values file an earlier
// analytics session wrote, then a new GUID), the cloud project id and the reports' client clock.
//
// The running analytics session service is reached through one global pointer. This player
// creates none, so its session id is never available; the user id is read through short-lived
// instances that exist for one call. Main thread (the player preferences are).
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/BasicString.h"

class AnalyticsSessionService
{
public:
    AnalyticsSessionService() = default;
    virtual ~AnalyticsSessionService() = default;

    // The cached id; else the preference "kestu.cloud_userid" unless empty or 32 zeros; else the
    // values file's id (stored, not flushed); else a new GUID's 32 hexadecimal characters
    // (stored and flushed).
    const basic_string& GetCloudUserId();
    int64_t GetSessionId() const { return m_SessionId; }

private:
    basic_string m_UserId{MemLabelIdentifier::CrashReporter};
    int64_t m_SessionId = 0;
};

// The running session service; null, as nothing in this player starts one.
AnalyticsSessionService* GetAnalyticsSessionServicePtr();

// The player preferences key of the user id.
extern const char* const kCloudUserIdKey;
// The values file is read up to this size: it lies in the Documents folder, which is the user's.
constexpr size_t kMaxAnalyticsValuesBytes = size_t(1) << 20;

// The user id in the "values" file of "%s/Kestu/%s/Analytics" (persistent data path, cloud
// project id), or of ".../Cloud/Analytics" when the first cannot be opened; empty when neither
// opens or the text holds no whole id.
basic_string ReadCloudAnalyticsUserId();
// The text after the first "\"userid\":\"" up to the next double quote; empty when either is
// missing.
basic_string ParseCloudAnalyticsUserId(const char* text, size_t length);

// The player settings' cloudProjectId; empty without player settings.
basic_string GetCloudProjectId();
// Milliseconds since 1970: one wall-clock reading on first use, advanced by the uptime clock
// since. Any thread.
int64_t GetCurrentTimestampMs();
