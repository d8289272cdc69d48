#include "Kits/UIKit/DataAsset.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace UIKit
{
struct DataAsset
{
    unsigned char* bytes;
    uint64_t length;
};

namespace
{
// Only names that stay inside the catalogue folder.
bool IsAssetName(const char* name)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '/')
        return false;
    const char* component = name;
    for (;;)
    {
        const char* end = strchr(component, '/');
        const size_t length = end ? size_t(end - component) : strlen(component);
        if (length == 2 && component[0] == '.' && component[1] == '.')
            return false;
        if (end == nullptr)
            return true;
        component = end + 1;
    }
}
}

DataAsset* DataAssetCreate(const char* name, const char* bundlePath)
{
    if (!IsAssetName(name) || bundlePath == nullptr)
        return nullptr;
    const std::string path = std::string(bundlePath) + "/" + kAssetCatalogFolderName + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return nullptr;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        close(fd);
        return nullptr;
    }
    const uint64_t length = uint64_t(status.st_size);
    unsigned char* bytes = nullptr;
    if (length != 0)
    {
        bytes = new unsigned char[size_t(length)];
        uint64_t done = 0;
        while (done < length)
        {
            const ssize_t count = pread(fd, bytes + done, size_t(length - done), off_t(done));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            done += uint64_t(count);
        }
        if (done != length)
        {
            delete[] bytes;
            close(fd);
            return nullptr;
        }
    }
    close(fd);
    return new DataAsset{bytes, length};
}

const void* DataAssetBytes(const DataAsset* asset)
{
    return asset ? asset->bytes : nullptr;
}

uint64_t DataAssetLength(const DataAsset* asset)
{
    return asset ? asset->length : 0;
}

void DataAssetRelease(DataAsset* asset)
{
    if (asset == nullptr)
        return;
    delete[] asset->bytes;
    delete asset;
}
}
