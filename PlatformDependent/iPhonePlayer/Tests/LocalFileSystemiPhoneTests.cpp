#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include "Kits/Foundation/BackupExclusion.h"
#include "Kits/Foundation/Bundle.h"
#include "Kits/Foundation/SearchPaths.h"
#include "Kits/UIKit/DataAsset.h"
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystemHandler.h"
#include "PlatformDependent/iPhonePlayer/LocalFileSystemiPhone.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
void WriteFile(const std::string& path, const std::string& contents)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    fwrite(contents.data(), 1, contents.size(), file);
    fclose(file);
}

LocalFileSystemiPhone& Local()
{
    return *static_cast<LocalFileSystemiPhone*>(GetFileSystem().GetLocalHandler());
}

// 1 set, 0 absent, -1 unexpected.
int BackupMark(const std::string& path)
{
    unsigned char value = 0;
    const ssize_t size = getxattr(path.c_str(), Foundation::kBackupExclusionAttribute, &value, sizeof(value));
    if (size == 1 && value == 1)
        return 1;
    return size < 0 && errno == ENODATA ? 0 : -1;
}

// A bundle of its own with an asset catalogue; the main bundle points at it while it lives.
class AssetCatalogFileSystem : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Bundle.Path().empty());
        const std::string catalog = m_Bundle.Path() + "/" + UIKit::kAssetCatalogFolderName;
        mkdir(catalog.c_str(), 0755);
        mkdir((catalog + "/levels").c_str(), 0755);
        WriteFile(catalog + "/name", m_Contents);
        WriteFile(catalog + "/levels/one", "level one");
        WriteFile(catalog + "/empty", "");
        WriteFile(m_Bundle.Path() + "/outside", "not an asset");
        Foundation::BundleSetMainPathOverride(m_Bundle.Path().c_str());
    }
    void TearDown() override { Foundation::BundleSetMainPathOverride(nullptr); }

    TemporaryFolder m_Bundle;
    const std::string m_Contents = std::string(90, 'a') + "0123456789";
    AssetCatalogFileSystemHandler m_Handler{"res:"};
};
}

TEST(LocalFileSystemiPhone, FoldersComeFromTheSystem)
{
    TemporaryFolder container;
    Foundation::SearchPathSetContainerOverride(container.Path().c_str());
    LocalFileSystemiPhone local;
    EXPECT_STREQ(GetApplicationFolderPath(), local.GetApplicationFolder().c_str());
    EXPECT_STREQ(GetApplicationFolderPath(), local.GetContentsFolder().c_str());
    EXPECT_EQ(std::string(GetApplicationFolderPath()) + "/Data", local.GetDataFolder().c_str());
    EXPECT_EQ(container.Path() + "/Library", local.GetLibraryFolder().c_str());
    EXPECT_EQ(container.Path() + "/Library/Caches", local.GetCachesFolder().c_str());
    struct stat status;
    EXPECT_EQ(0, stat((container.Path() + "/Library/Caches").c_str(), &status));
    Foundation::SearchPathSetContainerOverride(nullptr);
}

TEST(LocalFileSystemiPhone, SetFlagsMarksBackupExclusion)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/file";
    WriteFile(path, "x");
    if (!Foundation::SetExcludedFromBackup(path.c_str(), true) && errno == ENOTSUP)
        GTEST_SKIP() << "no extended attributes on " << folder.Path();
    Foundation::SetExcludedFromBackup(path.c_str(), false);

    struct Case { uint32_t mask; uint32_t flags; int markAfter; };
    const Case cases[] = {
        {0x1, 0x1, 1},  // set
        {0x2, 0x0, 1},  // other bits: untouched
        {0x1, 0x0, 1},  // bit 0 in the mask alone does not clear
        {0x8, 0x0, 0},  // bit 3 in the mask clears
        {0x8, 0x8, 1},  // and sets with bit 3 in the flags
        {0x9, 0x2, 0},
        {0x8, 0x0, 0},  // clearing an absent mark succeeds
    };
    FileEntryData entry(path.c_str());
    for (const Case& c : cases)
    {
        EXPECT_TRUE(Local().SetFlags(entry, c.mask, c.flags)) << c.mask << "/" << c.flags;
        EXPECT_EQ(c.markAfter, BackupMark(path)) << c.mask << "/" << c.flags;
    }
    FileEntryData missing((folder.Path() + "/missing").c_str());
    EXPECT_FALSE(Local().SetFlags(missing, 0x1, 0x1));
    EXPECT_TRUE(Local().SetFlags(missing, 0x2, 0x2));
}

TEST_F(AssetCatalogFileSystem, ServesNamedAssets)
{
    struct Case { const char* path; bool exists; uint64_t length; };
    const Case cases[] = {
        {"res:name", true, 100},
        {"res://name", true, 100},
        {"res:levels/one", true, 9},
        {"res:missing", false, 0},
        {"res:empty", false, 0},      // an asset without data counts as missing
        {"res:../outside", false, 0}, // names stay inside the catalogue
        {"res:", false, 0},
    };
    for (const Case& c : cases)
    {
        FileEntryData entry;
        entry.SetPath(c.path);
        EXPECT_EQ(c.exists, m_Handler.Exists(entry)) << c.path;
        EXPECT_EQ(c.length, m_Handler.GetLength(entry)) << c.path;
        EXPECT_EQ(c.exists, m_Handler.Open(entry, kFileRead, 0)) << c.path;
        if (c.exists)
        {
            EXPECT_TRUE(m_Handler.Close(entry));
        }
    }
    EXPECT_TRUE(m_Handler.HandlesPath("res:x"));
    EXPECT_FALSE(m_Handler.HandlesPath("/res:x"));
    EXPECT_STREQ("AssetCatalog", m_Handler.GetName());
}

TEST_F(AssetCatalogFileSystem, ReadAndSeek)
{
    FileEntryData entry("res:name");
    EXPECT_FALSE(m_Handler.Open(entry, kFileWrite, 0));
    EXPECT_FALSE(m_Handler.Open(entry, kFileReadWrite, 0));
    ASSERT_TRUE(m_Handler.Open(entry, kFileRead, 0));
    EXPECT_EQ(&m_Handler, entry.GetOperatingHandler());

    char buffer[128];
    uint64_t actual = 0;
    ASSERT_TRUE(m_Handler.ReadAt(entry, 90, 100, buffer, &actual));
    EXPECT_EQ("0123456789", std::string(buffer, actual));
    EXPECT_EQ(100, m_Handler.GetPosition(entry));
    // Reading at the end succeeds with nothing.
    EXPECT_TRUE(m_Handler.Read(entry, 10, buffer, &actual));
    EXPECT_EQ(0u, actual);

    EXPECT_TRUE(m_Handler.Seek(entry, 100, kFileOriginBegin));
    EXPECT_FALSE(m_Handler.Seek(entry, 101, kFileOriginBegin));
    EXPECT_EQ(100, m_Handler.GetPosition(entry));
    EXPECT_TRUE(m_Handler.Seek(entry, 5, kFileOriginEnd));
    EXPECT_EQ(95, m_Handler.GetPosition(entry));
    EXPECT_TRUE(m_Handler.Seek(entry, -5, kFileOriginCurrent));
    EXPECT_EQ(90, m_Handler.GetPosition(entry));
    EXPECT_FALSE(m_Handler.Seek(entry, -91, kFileOriginCurrent));
    EXPECT_TRUE(m_Handler.Seek(entry, 0, kFileOriginEnd));
    EXPECT_EQ(100, m_Handler.GetPosition(entry));

    EXPECT_FALSE(m_Handler.ExistsForWrite(entry, 0));
    EXPECT_EQ(kFileErrorNotSupported, entry.GetLastError());
    EXPECT_TRUE(m_Handler.Close(entry));
    EXPECT_EQ(kFileErrorNone, entry.GetLastError());
    EXPECT_FALSE(m_Handler.Close(entry));
    EXPECT_FALSE(m_Handler.Read(entry, 1, buffer, &actual));
}

TEST_F(AssetCatalogFileSystem, MountedOnTheFileSystem)
{
    DestroyFileSystem();
    CreateFileSystem();
    Local().MountAssetCatalog();
    AssetCatalogFileSystemHandler* handler = Local().GetAssetCatalogHandler();
    ASSERT_NE(nullptr, handler);
    EXPECT_STREQ("res:", handler->GetPrefix().c_str());
    EXPECT_EQ(handler, GetFileSystem().FindHandler("res:levels/one"));
    EXPECT_STREQ("res:levels/one", GetFileSystem().ToAbsolute("res:levels/one").c_str());

    {
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open("res:levels/one", kFileRead, 0));
        char buffer[32];
        uint64_t actual = 0;
        ASSERT_TRUE(accessor.Read(sizeof(buffer), buffer, &actual));
        EXPECT_EQ("level one", std::string(buffer, actual));
        EXPECT_TRUE(accessor.Close());
    }

    // Mounting again changes nothing; the local handler unmounts and frees it at the end.
    Local().MountAssetCatalog();
    EXPECT_EQ(handler, Local().GetAssetCatalogHandler());
    DestroyFileSystem();
    CreateFileSystem();
    EXPECT_EQ(GetFileSystem().GetLocalHandler(), GetFileSystem().FindHandler("res:levels/one"));
}
