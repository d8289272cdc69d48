#include "Runtime/Utilities/SystemInfo.h"
#include <cstring>
#include <mutex>
#include "Kits/Foundation/Bundle.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Static storage: the path outlives the memory manager and is read from any thread.
constexpr size_t kMaxApplicationFolderBytes = 4096;
char s_ApplicationFolder[kMaxApplicationFolderBytes];
std::once_flag s_ApplicationFolderOnce;
}

const char* GetApplicationFolderPath()
{
    std::call_once(s_ApplicationFolderOnce, [] {
        const char* path = Foundation::BundleMainPath();
        const size_t length = strlen(path);
        if (length >= sizeof(s_ApplicationFolder))
        {
            ErrorStringMsg("Application folder path is too long (%zu bytes).", length);
            return;
        }
        memcpy(s_ApplicationFolder, path, length + 1);
    });
    return s_ApplicationFolder;
}
