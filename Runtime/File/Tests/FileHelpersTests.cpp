#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/File/LocalFileSystemHandler.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Utilities/BitUtility.h"

using filetest::WriteWholeFile;

namespace
{
class FileHelpers : public filetest::FreshFileSystemTest {};

std::set<std::string> AsStd(const std::set<basic_string>& contents)
{
    std::set<std::string> result;
    for (const basic_string& item : contents)
        result.insert(item.c_str());
    return result;
}

// Claims one folder and cannot list it, like a folder the process may not read.
class UnlistableFolderHandler : public FileSystemHandler
{
public:
    explicit UnlistableFolderHandler(std::string folder) : m_Folder(std::move(folder)) {}
    bool Open(FileEntryData&, FilePermission, uint32_t) override { return false; }
    bool HandlesPath(const char* path) const override { return m_Folder == path; }
    const char* GetName() const override { return "Unlistable"; }

private:
    std::string m_Folder;
};
}

TEST_F(FileHelpers, PathQueries)
{
    WriteWholeFile(m_Temp / "file.txt", "0123456789");
    mkdir((m_Temp / "folder").c_str(), 0755);
    FileSystem::SetCurrentDirectory(m_Temp.Path().c_str());
    EXPECT_EQ(m_Temp.Path(), GetCurrentDirectoryPath().c_str());

    EXPECT_EQ(m_Temp / "file.txt", PathToAbsolute("file.txt").c_str());
    EXPECT_TRUE(PathIsAbsolute("/x"));
    EXPECT_FALSE(PathIsAbsolute("x"));

    struct Case { const char* path; bool isFile; bool isFolder; uint64_t length; };
    const Case cases[] = {
        {"file.txt", true, false, 10},
        {"folder", false, true, 4096},
        {"missing", false, false, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.isFile, FileExistsAtPath(c.path)) << c.path;
        EXPECT_EQ(c.isFolder, IsDirectoryCreated(c.path)) << c.path;
        if (c.isFile || !c.isFolder)
        {
            EXPECT_EQ(c.length, GetFileLengthAtPath(c.path)) << c.path;
        }
    }

    // Reading takes the path as given.
    char buffer[4] = {};
    EXPECT_TRUE(ReadFromFileAtPath((m_Temp / "file.txt").c_str(), buffer, 3, 4));
    EXPECT_EQ("3456", std::string(buffer, 4));
    EXPECT_FALSE(ReadFromFileAtPath((m_Temp / "missing").c_str(), buffer, 0, 4));
    EXPECT_FALSE(ReadFromFileAtPath((m_Temp / "file.txt").c_str(), buffer, 10, 4));

    ResetWorkingDirectory();
    EXPECT_STREQ("", GetCurrentDirectoryPath().c_str());
}

TEST_F(FileHelpers, CreateDirectory)
{
    WriteWholeFile(m_Temp / "file", "x");
    mkdir((m_Temp / "existing").c_str(), 0755);
    FileSystem::SetCurrentDirectory(m_Temp.Path().c_str());

    filetest::ConsoleCapture console;
    EXPECT_TRUE(CreateDirectory("existing"));
    EXPECT_FALSE(CreateDirectory("file"));
    EXPECT_TRUE(CreateDirectory("new"));
    EXPECT_TRUE(IsDirectoryCreated("new"));
    EXPECT_EQ("", console.Text());

    // Only the last component is made; the message names the absolute path and the current folder.
    EXPECT_FALSE(CreateDirectory("missing/child"));
    EXPECT_EQ("CreateDirectory '" + (m_Temp / "missing/child") + "' failed:  (current dir: " + m_Temp.Path() + ")\n", console.Text());
}

// Parents are made outermost first; a file in the way fails the whole call.
TEST_F(FileHelpers, CreateDirectoryRecursive)
{
    WriteWholeFile(m_Temp / "file", "x");
    FileSystem::SetCurrentDirectory(m_Temp.Path().c_str());

    EXPECT_TRUE(CreateDirectoryRecursive("a/b/c"));
    EXPECT_TRUE(IsDirectoryCreated("a/b/c"));
    EXPECT_TRUE(CreateDirectoryRecursive("a/b/d/"));
    EXPECT_TRUE(IsDirectoryCreated("a/b/d"));
    EXPECT_TRUE(CreateDirectoryRecursive((m_Temp / "abs/one").c_str()));
    EXPECT_TRUE(IsDirectoryCreated("abs/one"));

    filetest::ConsoleCapture console;
    EXPECT_FALSE(CreateDirectoryRecursive("file/x/y"));
    EXPECT_FALSE(IsDirectoryCreated("file/x"));
}

TEST_F(FileHelpers, FolderContentsModes)
{
    mkdir((m_Temp / "list").c_str(), 0755);
    WriteWholeFile(m_Temp / "list/a", "x");
    WriteWholeFile(m_Temp / "list/b~", "x");
    mkdir((m_Temp / "list/sub").c_str(), 0755);
    FileSystem::SetCurrentDirectory(m_Temp.Path().c_str());

    struct Case { int32_t mode; uint32_t flags; const char* base; std::set<std::string> expected; };
    const std::string base = m_Temp / "list";
    const Case cases[] = {
        {kFolderContentsRelativeToCurrent, 0, nullptr, {"list/a", "list/b~", "list/sub"}},
        {kFolderContentsRelativeToBase, 0, base.c_str(), {"a", "b~", "sub"}},
        {kFolderContentsRelativeToBase, 0, "/elsewhere", {base + "/a", base + "/b~", base + "/sub"}},
        {kFolderContentsFullPath, 0x20, nullptr, {base + "/a", base + "/sub"}},
        {3, 0, nullptr, {}},
    };
    for (const Case& c : cases)
    {
        std::set<basic_string> contents;
        bool failed = true;
        EXPECT_TRUE(GetFolderContentsAtPath("list", c.flags, contents, c.mode, c.base, &failed));
        EXPECT_FALSE(failed);
        EXPECT_EQ(c.expected, AsStd(contents)) << "mode " << c.mode;
    }

    std::set<basic_string> contents;
    bool failed = false;
    EXPECT_TRUE(GetFolderContentsAtPathNoFilter("missing", contents, kFolderContentsFullPath, nullptr, &failed));
    EXPECT_TRUE(failed);
    EXPECT_TRUE(contents.empty());
}

TEST_F(FileHelpers, UnlistableFolderCountsAsLocked)
{
    const std::string folder = m_Temp / "folder";
    mkdir(folder.c_str(), 0755);
    WriteWholeFile(folder + "/file", "x");
    EXPECT_FALSE(IsFileLockedAtPath(folder.c_str()));

    UnlistableFolderHandler handler(folder);
    ASSERT_TRUE(GetFileSystem().MountHandler(&handler));
    std::set<basic_string> contents;
    bool failed = false;
    GetFolderContentsAtPath(folder.c_str(), 0, contents, kFolderContentsFullPath, nullptr, &failed);
    EXPECT_TRUE(failed);
    // The local handler's lock query lists the folder through the file system.
    FileEntryData entry(folder.c_str());
    EXPECT_TRUE(GetFileSystem().GetLocalHandler()->IsLocked(entry));
    GetFileSystem().UnmountHandler(&handler);
}

TEST_F(FileHelpers, BitsToWords)
{
    const size_t cases[][2] = {{0, 0}, {1, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], BitsToWords(c[0])) << c[0];
}
