#include "Kits/Foundation/NSDataAsset.h"
#include <cstring>
#include "Kits/Foundation/NSBundle.h"
#include "Kits/Sim/SimConfig.h"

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

KITS_OBJC_IMPLEMENT_CLASS(NSDataAsset, [](kits::objc::Class* cls) { cls->setAvailability([] { return kits::sim::SystemVersionAtLeast(9); }); })

kits::Ref<NSDataAsset> NSDataAsset::initWithName(const char* name)
{
    if (!IsAssetName(name))
        return nullptr;
    const std::string path = NSBundle::mainBundle()->path() + "/" + kDataAssetsFolderName + "/" + name;
    kits::Ref<NSData> data = NSData::dataWithContentsOfFile(path.c_str());
    if (!data)
        return nullptr;
    kits::Ref<NSDataAsset> asset = kits::New<NSDataAsset>();
    asset->m_Name = NSString::string(name);
    asset->m_Data = std::move(data);
    return asset;
}
