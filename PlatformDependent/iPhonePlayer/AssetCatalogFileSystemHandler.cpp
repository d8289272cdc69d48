#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystemHandler.h"
#include <cstring>
#include "Kits/Foundation/NSDataAsset.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// One opened asset, stored as the entry's handle; it holds the asset.
struct OpenAsset
{
    kits::Ref<NSDataAsset> asset;
    uint64_t length;
    uint64_t position;
};

OpenAsset* OpenAssetOf(const FileEntryData& entry)
{
    return static_cast<OpenAsset*>(entry.GetHandle());
}

// The asset of the main bundle's catalogue, or null (also before the system has data assets).
kits::Ref<NSDataAsset> LoadDataAsset(const char* name)
{
    if (kits::objc::NSClassFromString("NSDataAsset") == nullptr)
    {
        PrintConsole("Asset catalog file system is available since iOS9 (path: \"%s\")", name);
        return nullptr;
    }
    return NSDataAsset::initWithName(name);
}

uint64_t DataLength(const kits::Ref<NSDataAsset>& asset)
{
    return asset ? kits::msg(asset->data(), &NSData::length) : 0;
}
}

AssetCatalogFileSystemHandler::AssetCatalogFileSystemHandler(const char* prefix)
    : m_Prefix(prefix ? prefix : "", MemLabelIdentifier::File)
{
}

const char* AssetCatalogFileSystemHandler::GetAssetName(const char* path) const
{
    const char* prefix = m_Prefix.c_str();
    while (*prefix != '\0' && *path == *prefix)
    {
        ++path;
        ++prefix;
    }
    while (*path == '/')
        ++path;
    return path;
}

bool AssetCatalogFileSystemHandler::Open(FileEntryData& entry, FilePermission mode, uint32_t)
{
    if (mode != kFileRead)
        return false;
    kits::objc::AutoreleasePool pool;
    kits::Ref<NSDataAsset> asset = LoadDataAsset(GetAssetName(entry.GetPath()));
    const uint64_t length = DataLength(asset);
    if (length == 0)
        return false;
    OpenAsset* open = KESTU_NEW(OpenAsset, MemLabelIdentifier::File);
    open->asset = std::move(asset);
    open->length = length;
    open->position = 0;
    entry.SetHandlers(this, this);
    entry.SetHandle(open);
    return true;
}

bool AssetCatalogFileSystemHandler::ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* actual)
{
    OpenAsset* open = OpenAssetOf(entry);
    if (open == nullptr)
        return false;
    kits::objc::AutoreleasePool pool;
    uint64_t count = 0;
    if (position <= open->length)
    {
        count = size > open->length - position ? open->length - position : size;
        if (count > 0)
            memcpy(buffer, static_cast<const char*>(open->asset->data()->bytes()) + position, size_t(count));
    }
    if (actual)
        *actual = count;
    open->position = position + count;
    return true;
}

bool AssetCatalogFileSystemHandler::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* actual)
{
    OpenAsset* open = OpenAssetOf(entry);
    if (open == nullptr)
        return false;
    return ReadAt(entry, open->position, size, buffer, actual);
}

bool AssetCatalogFileSystemHandler::Close(FileEntryData& entry)
{
    OpenAsset* open = OpenAssetOf(entry);
    if (open == nullptr)
        return false;
    kits::objc::AutoreleasePool pool;
    KESTU_DELETE(open, MemLabelIdentifier::File);
    entry.SetHandle(nullptr);
    entry.SetLastError(kFileErrorNone);
    return true;
}

bool AssetCatalogFileSystemHandler::Seek(FileEntryData& entry, int64_t offset, FileOrigin origin)
{
    OpenAsset* open = OpenAssetOf(entry);
    if (open == nullptr)
        return false;
    int64_t target;
    const int64_t length = int64_t(open->length);
    switch (origin)
    {
        case kFileOriginBegin: target = offset; break;
        case kFileOriginCurrent: target = int64_t(open->position) + offset; break;
        case kFileOriginEnd: target = length - offset; break;
        default:
            open->position = 0;
            return true;
    }
    if (target < 0 || target > length)
        return false;
    open->position = uint64_t(target);
    return true;
}

int64_t AssetCatalogFileSystemHandler::GetPosition(FileEntryData& entry)
{
    OpenAsset* open = OpenAssetOf(entry);
    return open ? int64_t(open->position) : 0;
}

uint64_t AssetCatalogFileSystemHandler::GetLength(FileEntryData& entry)
{
    if (OpenAsset* open = OpenAssetOf(entry))
        return open->length;
    kits::objc::AutoreleasePool pool;
    return DataLength(LoadDataAsset(GetAssetName(entry.GetPath())));
}

bool AssetCatalogFileSystemHandler::HandlesPath(const char* path) const
{
    return path != nullptr && BeginsWith(path, m_Prefix.c_str());
}

basic_string AssetCatalogFileSystemHandler::ToAbsolute(const char* path) const
{
    return AppendPathName(m_Prefix, path ? path : "");
}

bool AssetCatalogFileSystemHandler::IsAbsolute(const char* path) const
{
    return HandlesPath(path);
}

bool AssetCatalogFileSystemHandler::Exists(FileEntryData& entry)
{
    kits::objc::AutoreleasePool pool;
    return DataLength(LoadDataAsset(GetAssetName(entry.GetPath()))) != 0;
}
