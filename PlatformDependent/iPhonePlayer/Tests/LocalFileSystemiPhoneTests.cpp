#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>
#include "Kits/Foundation/NSDataAsset.h"
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystemHandler.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/LocalFileSystemiPhone.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformTestSupport.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Utilities/SystemInfo.h"

using platformtest::ConsoleCapture;
using platformtest::SimulatorTest;
using platformtest::WriteWholeFile;

namespace
{
LocalFileSystemiPhone& Local()
{
    return *static_cast<LocalFileSystemiPhone*>(GetFileSystem().GetLocalHandler());
}

// 1 set, 0 absent, -1 unexpected.
int BackupMark(const std::string& path)
{
    unsigned char value = 0;
    const ssize_t size = getxattr(path.c_str(), "user.com.apple.MobileBackup", &value, sizeof(value));
    if (size == 1 && value == 1)
        return 1;
    return size < 0 && errno == ENODATA ? 0 : -1;
}

class BackupFlags : public SimulatorTest
{
protected:
    void SetUp() override
    {
        SimulatorTest::SetUp();
        m_File = m_Home + "/file";
        WriteWholeFile(m_File, "x");
        if (!SetExcludedFromBackup(m_File.c_str(), true) && errno == ENOTSUP)
            GTEST_SKIP() << "no extended attributes on " << m_Home;
        SetExcludedFromBackup(m_File.c_str(), false);
    }

    std::string m_File;
};

// A bundle with an asset catalogue; the main bundle is that bundle while the test runs.
class AssetCatalogFS : public SimulatorTest
{
protected:
    void SetUp() override
    {
        SimulatorTest::SetUp();
        const std::string catalog = m_Bundle + "/" + kDataAssetsFolderName;
        mkdir(catalog.c_str(), 0755);
        mkdir((catalog + "/levels").c_str(), 0755);
        WriteWholeFile(catalog + "/name", m_Contents);
        WriteWholeFile(catalog + "/levels/one", "level one");
        WriteWholeFile(catalog + "/empty", "");
        WriteWholeFile(m_Bundle + "/outside", "not an asset");
    }

    const std::string m_Contents = std::string(90, 'a') + "0123456789";
    AssetCatalogFileSystemHandler m_Handler{"res:"};
};
}

TEST(LocalFileSystemiPhone, FoldersComeFromTheShell)
{
    LocalFileSystemiPhone local;
    EXPECT_STREQ(GetBundlePath(), local.GetApplicationFolder().c_str());
    EXPECT_STREQ(GetBundlePath(), local.GetContentsFolder().c_str());
    EXPECT_STREQ(GetApplicationFolderPath(), GetBundlePath());
    EXPECT_EQ(std::string(GetBundlePath()) + "/Data", local.GetDataFolder().c_str());
    EXPECT_STREQ(GetLibraryPath(), local.GetLibraryFolder().c_str());
    EXPECT_STREQ(GetCachesPath(), local.GetCachesFolder().c_str());
    EXPECT_EQ(std::string(GetLibraryPath()) + "/Caches", GetCachesPath());
}

TEST_F(BackupFlags, MaskAndFlagsDecideTheAttribute)
{
    struct Case { uint32_t mask; uint32_t flags; int markAfter; };
    const Case cases[] = {
        {0x1, 0x1, 1},  // set
        {0x2, 0x0, 1},  // other bits: untouched
        {0x1, 0x0, 1},  // bit 0 in the mask alone keeps an existing attribute
        {0x8, 0x0, 0},  // bit 3 in the mask removes it
        {0x8, 0x8, 1},  // and sets it with bit 3 in the flags
        {0x9, 0x2, 0},
    };
    FileEntryData entry(m_File.c_str());
    for (const Case& c : cases)
    {
        EXPECT_TRUE(Local().SetFlags(entry, c.mask, c.flags)) << c.mask << "/" << c.flags;
        EXPECT_EQ(c.markAfter, BackupMark(m_File)) << c.mask << "/" << c.flags;
    }
    // Removing an absent attribute is a failed system call.
    EXPECT_FALSE(SetFileBackupFlags(m_File.c_str(), 0x8, 0x0));
    EXPECT_TRUE(SetFileBackupFlags(m_File.c_str(), 0x1, 0x0)) << "nothing to do";
    FileEntryData missing((m_Home + "/missing").c_str());
    EXPECT_FALSE(Local().SetFlags(missing, 0x1, 0x1));
    EXPECT_TRUE(Local().SetFlags(missing, 0x2, 0x2));
}

TEST_F(BackupFlags, ExcludingTwiceSucceedsTwice)
{
    EXPECT_TRUE(SetExcludedFromBackup(m_File.c_str(), true));
    EXPECT_TRUE(SetExcludedFromBackup(m_File.c_str(), true));
    EXPECT_EQ(1, BackupMark(m_File));
    EXPECT_TRUE(SetExcludedFromBackup(m_File.c_str(), false));
    EXPECT_FALSE(SetExcludedFromBackup(m_File.c_str(), false));
    EXPECT_EQ(0, BackupMark(m_File));
}

TEST_F(AssetCatalogFS, ServesNamedAssets)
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
    EXPECT_STREQ("res:/name", m_Handler.ToAbsolute("name").c_str());
}

TEST_F(AssetCatalogFS, ReadAndSeek)
{
    FileEntryData entry("res:name");
    EXPECT_FALSE(m_Handler.Open(entry, kFileWrite, 0));
    EXPECT_FALSE(m_Handler.Open(entry, kFileReadWrite, 0));
    ASSERT_TRUE(m_Handler.Open(entry, kFileRead, 0));
    EXPECT_EQ(&m_Handler, entry.GetOperatingHandler());

    char buffer[128];
    uint64_t actual = 0;
    // 100 bytes asked for at L - 10: the last 10 come back and the position is L.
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

TEST_F(AssetCatalogFS, UnavailableBeforeSystemVersionNine)
{
    kits::sim::GetConfig().systemVersion = "8.4";
    ConsoleCapture console;
    FileEntryData entry("res:name");
    EXPECT_FALSE(m_Handler.Exists(entry));
    EXPECT_EQ(0u, m_Handler.GetLength(entry));
    EXPECT_FALSE(m_Handler.Open(entry, kFileRead, 0));
    ASSERT_FALSE(ConsoleCapture::Lines().empty());
    EXPECT_EQ("Asset catalog file system is available since iOS9 (path: \"name\")", ConsoleCapture::Lines()[0]);
}

TEST_F(AssetCatalogFS, MountedOnTheFileSystem)
{
    DestroyFileSystem();
    CreateFileSystem();
    Local().MountAssetCatalog();
    AssetCatalogFileSystemHandler* handler = Local().GetAssetCatalogHandler();
    ASSERT_NE(nullptr, handler);
    EXPECT_STREQ("res:", handler->GetPrefix().c_str());
    EXPECT_EQ(handler, GetFileSystem().FindHandler("res:levels/one"));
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
