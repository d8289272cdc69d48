#include "Kits/System/Dyld.h"
#include <climits>
#include <link.h>
#include <mutex>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace
{
std::mutex s_ImagesMutex;
std::vector<std::string> s_Images;

int CollectImage(dl_phdr_info* info, size_t, void* data)
{
    std::vector<std::string>& images = *static_cast<std::vector<std::string>*>(data);
    if (images.empty())
    {
        // The first entry is the executable, named "" by the host loader.
        char buffer[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        images.emplace_back(buffer, length > 0 ? size_t(length) : 0);
        return 0;
    }
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
        images.emplace_back(info->dlpi_name);
    return 0;
}

void RefreshImages()
{
    std::vector<std::string> images;
    dl_iterate_phdr(&CollectImage, &images);
    s_Images.swap(images);
}
}

uint32_t _dyld_image_count()
{
    std::lock_guard<std::mutex> lock(s_ImagesMutex);
    RefreshImages();
    return uint32_t(s_Images.size());
}

const char* _dyld_get_image_name(uint32_t index)
{
    std::lock_guard<std::mutex> lock(s_ImagesMutex);
    if (s_Images.empty())
        RefreshImages();
    return index < s_Images.size() ? s_Images[index].c_str() : nullptr;
}

const NXArchInfo* NXGetLocalArchInfo()
{
    static const struct LocalArch
    {
        std::string name;
        NXArchInfo info;
        LocalArch()
        {
            utsname host;
            if (uname(&host) == 0)
                name = host.machine;
            info = NXArchInfo{name.c_str(), name.c_str()};
        }
    } s_Local;
    return s_Local.name.empty() ? nullptr : &s_Local.info;
}
