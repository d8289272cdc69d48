#include "Modules/KestuWebRequest/Transport/TransportVFS.h"
#include <algorithm>
#include "Modules/KestuWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr char kFileScheme[] = "file://";
constexpr size_t kFileSchemeLength = sizeof(kFileScheme) - 1;
constexpr size_t kLocalHostLength = 9; // "localhost" and "127.0.0.1"

bool NamesLocalHost(const char* url)
{
    return BeginsWithCaseInsensitive(url + kFileSchemeLength, "localhost") || BeginsWithCaseInsensitive(url + kFileSchemeLength, "127.0.0.1");
}
}

bool IsLocalFileUrl(const char* url)
{
    if (url == nullptr || !BeginsWithCaseInsensitive(url, kFileScheme))
        return false;
    const char* path = url + kFileSchemeLength;
    return (path[0] == '/' && path[1] != '/') || NamesLocalHost(url);
}

basic_string LocalPathFromUrl(const char* url)
{
    if (url == nullptr || !BeginsWithCaseInsensitive(url, kFileScheme))
        return basic_string(url != nullptr ? url : "", MemLabelIdentifier::String);
    return basic_string(url + kFileSchemeLength + (NamesLocalHost(url) ? kLocalHostLength : 0), MemLabelIdentifier::String);
}

WebRequestErrorCode TransportVFS::Send(const TransportRequestInfo& info)
{
    if (IsAborted())
        return kWebErrorAborted;
    if (info.methodKind != 0)
        return kWebErrorMethodNotSupportedLocal;

    const basic_string path = LocalPathFromUrl(info.url.c_str());
    FileAccessor file;
    if (!file.Open(path.c_str(), kFileRead, 0))
    {
        file.Close();
        m_ResponseCode = 404;
        return kWebErrorHTTPError;
    }
    m_ResponseCode = 200;
    uint64_t remaining = file.GetFileLength();
    if (info.downloadHandler != nullptr)
        info.downloadHandler->ReceiveContentLength(remaining);

    uint8_t buffer[kReadChunkSize];
    while (remaining != 0)
    {
        uint64_t read = 0;
        if (!file.Read(std::min<uint64_t>(remaining, kReadChunkSize), buffer, &read) || read == 0)
            break;
        if (IsAborted())
        {
            file.Close();
            return kWebErrorAborted;
        }
        if (info.downloadHandler != nullptr && info.downloadHandler->ReceiveData(buffer, size_t(read)) < read)
            Abort(kWebErrorAborted);
        remaining -= std::min(read, remaining);
    }
    file.Close();
    // A handler that refused the last bytes must not end in success.
    if (IsAborted())
        return kWebErrorAborted;
    return remaining != 0 ? kWebErrorReadFailed : kWebErrorOK;
}
