#include "Kits/Foundation/NSPathUtilities.h"
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include "Kits/Sim/SimConfig.h"

namespace kits
{
void MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
    {
        const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return;
        if (slash == std::string::npos)
            return;
    }
}
}

namespace
{
const char* RelativeFolder(NSSearchPathDirectory directory)
{
    switch (directory)
    {
        case NSLibraryDirectory: return "Library";
        case NSDocumentDirectory: return "Documents";
        case NSCachesDirectory: return "Library/Caches";
    }
    return nullptr;
}
}

kits::Ref<NSArray> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory, NSUInteger domainMask, bool expandTilde)
{
    const char* relative = RelativeFolder(directory);
    if (relative == nullptr || (domainMask & NSUserDomainMask) == 0)
        return kits::New<NSArray>();
    const std::string home = kits::sim::HomePath();
    const std::string path = home + "/" + relative;
    kits::MakeFolders(path);
    return kits::New<NSArray>(std::vector<kits::Ref<NSObject>>{NSString::string(expandTilde ? path : std::string("~/") + relative)});
}

kits::Ref<NSString> NSHomeDirectory()
{
    return NSString::string(kits::sim::HomePath());
}

kits::Ref<NSString> NSTemporaryDirectory()
{
    const std::string path = kits::sim::HomePath() + "/tmp/";
    kits::MakeFolders(path.substr(0, path.size() - 1));
    return NSString::string(path);
}
