#include "Modules/CrashReporting/AnalyticsSessionService.h"
#include <algorithm>
#include <cstring>
#include <sys/time.h>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/PersistentDataPath.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/Utilities/SystemInfo.h"

const char* const kCloudUserIdKey = "kestu.cloud_userid";

namespace
{
const char kUserIdMarker[] = "\"userid\":\"";
const char kZeroUserId[] = "00000000000000000000000000000000";

// The whole file, or its first kMaxAnalyticsValuesBytes; false when it cannot be opened.
bool ReadValuesFile(const basic_string& folder, dynamic_array<char>& text)
{
    const basic_string path = AppendPathName(folder, "values");
    FileAccessor file;
    if (!file.Open(path.c_str(), kFileRead, 0))
    {
        file.Close();
        return false;
    }
    const uint64_t length = std::min<uint64_t>(file.GetFileLength(), kMaxAnalyticsValuesBytes);
    text.resize_uninitialized(size_t(length));
    uint64_t read = 0;
    if (length != 0 && !file.Read(length, text.data(), &read))
        read = 0;
    text.resize_uninitialized(size_t(read));
    file.Close();
    return true;
}
}

AnalyticsSessionService* GetAnalyticsSessionServicePtr()
{
    return nullptr;
}

const basic_string& AnalyticsSessionService::GetCloudUserId()
{
    if (!m_UserId.empty())
        return m_UserId;
    const basic_string key(kCloudUserIdKey);
    m_UserId.assign(PlayerPrefs::GetString(key).c_str());
    if (!m_UserId.empty() && m_UserId != kZeroUserId)
        return m_UserId;

    m_UserId.assign(ReadCloudAnalyticsUserId().c_str());
    if (!m_UserId.empty())
    {
        PlayerPrefs::SetString(key, m_UserId);
        return m_UserId;
    }
    m_UserId.assign(GUIDToString(NewGUID()).c_str());
    PlayerPrefs::SetString(key, m_UserId);
    PlayerPrefs::Sync();
    return m_UserId;
}

basic_string ParseCloudAnalyticsUserId(const char* text, size_t length)
{
    const size_t markerLength = sizeof(kUserIdMarker) - 1;
    const char* end = text + length;
    const char* start = length >= markerLength ? std::search(text, end, kUserIdMarker, kUserIdMarker + markerLength) : end;
    if (start == end)
        return basic_string(MemLabelIdentifier::CrashReporter);
    start += markerLength;
    const char* quote = static_cast<const char*>(memchr(start, '"', size_t(end - start)));
    if (quote == nullptr)
        return basic_string(MemLabelIdentifier::CrashReporter);
    return basic_string(basic_string_ref(start, size_t(quote - start)), MemLabelIdentifier::CrashReporter);
}

basic_string ReadCloudAnalyticsUserId()
{
    const basic_string dataPath = GetPersistentDataPath();
    const basic_string projectId = GetCloudProjectId();
    dynamic_array<char> text(MemLabelIdentifier::TempAlloc);
    if (!ReadValuesFile(FormatString("%s/Kestu/%s/Analytics", dataPath.c_str(), projectId.c_str()), text) &&
        !ReadValuesFile(FormatString("%s/Kestu/%s/Cloud/Analytics", dataPath.c_str(), projectId.c_str()), text))
        return basic_string(MemLabelIdentifier::CrashReporter);
    return ParseCloudAnalyticsUserId(text.data(), text.size());
}

basic_string GetCloudProjectId()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return basic_string(settings != nullptr ? settings->cloudProjectId.c_str() : "", MemLabelIdentifier::CrashReporter);
}

int64_t GetCurrentTimestampMs()
{
    struct Origin
    {
        double uptime;
        int64_t wallMilliseconds;
        Origin()
        {
            uptime = GetTimeSinceStartup();
            timeval now = {};
            gettimeofday(&now, nullptr);
            wallMilliseconds = int64_t(now.tv_sec) * 1000 + int64_t(now.tv_usec / 1000);
        }
    };
    static const Origin s_Origin;
    return s_Origin.wallMilliseconds + int64_t((GetTimeSinceStartup() - s_Origin.uptime) * 1000.0);
}
