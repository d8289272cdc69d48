#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/File/LocalFileSystemPosix.h"
#include "Runtime/File/Tests/FileTestSupport.h"

using filetest::PathExists;
using filetest::ReadWholeFile;
using filetest::WriteWholeFile;

namespace
{
class LocalFileSystem : public testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(m_Temp.Path().empty()); }

    std::string Path(const std::string& name) const { return m_Temp / name; }

    filetest::TemporaryDirectory m_Temp;
    LocalFileSystemPosix m_Local;
};

// Sets an environment variable for the scope and puts the old value back.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : m_Name(name)
    {
        const char* old = getenv(name);
        m_HadValue = old != nullptr;
        if (m_HadValue)
            m_Old = old;
        setenv(name, value, 1);
    }
    ~ScopedEnvironment()
    {
        if (m_HadValue)
            setenv(m_Name, m_Old.c_str(), 1);
        else
            unsetenv(m_Name);
    }

private:
    const char* m_Name;
    std::string m_Old;
    bool m_HadValue;
};

std::set<std::string> Names(const EnumerationResult& result, const std::string& base)
{
    std::set<std::string> names;
    for (size_t i = 0; i < result.size(); ++i)
        names.insert(std::string(result[i].path).substr(base.size() + 1));
    return names;
}
}

TEST_F(LocalFileSystem, OpenModes)
{
    const std::string path = Path("file.txt");
    FileEntryData entry(path.c_str());

    // A missing file in mode 0: error 1, a handle block with descriptor -1 that closes cleanly.
    EXPECT_FALSE(m_Local.Open(entry, kFileRead, 0));
    EXPECT_EQ(kFileErrorNotFound, entry.GetLastError());
    ASSERT_NE(nullptr, entry.GetHandle());
    EXPECT_EQ(-1, *static_cast<int*>(entry.GetHandle()));
    EXPECT_TRUE(m_Local.Close(entry));
    EXPECT_EQ(nullptr, entry.GetHandle());

    struct Case { FilePermission mode; const char* before; const char* written; const char* after; };
    const Case cases[] = {
        {kFileReadWrite, nullptr, "abc", "abc"},   // mode 2 creates a missing file
        {kFileWrite, "old contents", "new", "new"}, // mode 1 truncates
        {kFileAppend, "head-", "tail", "head-tail"},
        {kFileReadWrite, "12345", "ab", "ab345"},  // mode 2 keeps what it does not overwrite
    };
    for (const Case& c : cases)
    {
        unlink(path.c_str());
        if (c.before)
            WriteWholeFile(path, c.before);
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open(path.c_str(), c.mode, 0)) << c.mode;
        uint64_t written = 0;
        ASSERT_TRUE(accessor.Write(strlen(c.written), c.written, &written));
        EXPECT_EQ(strlen(c.written), written);
        EXPECT_TRUE(accessor.Close());
        EXPECT_EQ(c.after, ReadWholeFile(path)) << c.mode;
    }
}

// Close frees the handle in every case and releases the descriptor once; a close the system
// refuses reports its error.
TEST_F(LocalFileSystem, CloseReleasesTheDescriptorOnce)
{
    const std::string path = Path("closed.txt");
    WriteWholeFile(path, "x");
    FileEntryData entry(path.c_str());
    EXPECT_TRUE(m_Local.Close(entry)) << "never opened";

    ASSERT_TRUE(m_Local.Open(entry, kFileRead, 0));
    const int descriptor = *static_cast<int*>(entry.GetHandle());
    EXPECT_TRUE(m_Local.Close(entry));
    EXPECT_EQ(nullptr, entry.GetHandle());
    EXPECT_EQ(kFileErrorNone, entry.GetLastError());
    errno = 0;
    EXPECT_EQ(-1, fcntl(descriptor, F_GETFD));
    EXPECT_EQ(EBADF, errno);

    // The descriptor went elsewhere: the system's refusal becomes the entry's error.
    ASSERT_TRUE(m_Local.Open(entry, kFileRead, 0));
    ASSERT_EQ(0, close(*static_cast<int*>(entry.GetHandle())));
    EXPECT_FALSE(m_Local.Close(entry));
    EXPECT_EQ(nullptr, entry.GetHandle());
    EXPECT_EQ(kFileErrorOther, entry.GetLastError());
}

TEST_F(LocalFileSystem, ReadSeekAndPosition)
{
    const std::string path = Path("data.bin");
    WriteWholeFile(path, "0123456789");
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(path.c_str(), kFileRead, 0));
    char buffer[16];
    uint64_t actual = 0;
    ASSERT_TRUE(accessor.ReadAt(7, sizeof(buffer), buffer, &actual));
    EXPECT_EQ("789", std::string(buffer, actual));
    EXPECT_EQ(10, accessor.GetPosition());
    // At the end: false with count 0, and no error.
    EXPECT_FALSE(accessor.Read(sizeof(buffer), buffer, &actual));
    EXPECT_EQ(0u, actual);
    EXPECT_EQ(kFileErrorNone, accessor.GetEntry().GetLastError());
    ASSERT_TRUE(accessor.Seek(-4, kFileOriginEnd));
    ASSERT_TRUE(accessor.Seek(1, kFileOriginCurrent));
    ASSERT_TRUE(accessor.Read(2, buffer, &actual));
    EXPECT_EQ("78", std::string(buffer, actual));
    EXPECT_FALSE(accessor.Seek(-1, kFileOriginBegin));
    EXPECT_EQ(10u, accessor.GetFileLength());
}

TEST_F(LocalFileSystem, CreateAndErrorCodes)
{
    const std::string folder = Path("folder");
    FileEntryData entry(folder.c_str());
    EXPECT_TRUE(m_Local.CreateAsDir(entry));
    EXPECT_EQ(kFileErrorNone, entry.GetLastError());
    EXPECT_FALSE(m_Local.CreateAsDir(entry));
    EXPECT_EQ(kFileErrorAlreadyExists, entry.GetLastError());

    FileEntryData nested(Path("missing/child").c_str());
    EXPECT_FALSE(m_Local.CreateAsDir(nested));
    EXPECT_EQ(kFileErrorNotFound, nested.GetLastError());

    FileEntryData file(Path("empty").c_str());
    EXPECT_TRUE(m_Local.CreateAsFile(file));
    EXPECT_FALSE(m_Local.CreateAsFile(file));
    EXPECT_EQ(0u, m_Local.GetLength(file));

    struct Case { int error; int32_t code; };
    const Case errors[] = {{0, 0}, {ENOENT, 1}, {EEXIST, 7}, {EPERM, 9}, {EACCES, 9}, {EXDEV, 10}, {EIO, 14}, {ENOTDIR, 14}};
    for (const Case& c : errors)
        EXPECT_EQ(c.code, FileErrorFromErrno(c.error)) << c.error;
}

TEST_F(LocalFileSystem, EnumerationFilters)
{
    const std::string base = m_Temp.Path();
    WriteWholeFile(Path(".x"), "1");
    mkdir(Path("CVS").c_str(), 0755);
    WriteWholeFile(Path("x~"), "22");
    WriteWholeFile(Path("A.TMP"), "333");
    mkdir(Path("d.tmp").c_str(), 0755);
    WriteWholeFile(Path("plain.txt"), "4444");
    mkdir(Path(".hidden").c_str(), 0755);
    mkdir(Path("sub").c_str(), 0755);
    WriteWholeFile(Path("sub/inner.txt"), "55555");

    struct Case { uint32_t flags; bool recursive; std::set<std::string> expected; };
    const Case cases[] = {
        {0, false, {".x", "CVS", "x~", "A.TMP", "d.tmp", "plain.txt", ".hidden", "sub"}},
        {0x20, false, {"A.TMP", "d.tmp", "plain.txt", "sub"}},
        {0x40, false, {".x", "CVS", "x~", "d.tmp", "plain.txt", ".hidden", "sub"}},
        {0x08, false, {".x", "CVS", "d.tmp", ".hidden", "sub"}},       // visible files
        {0x02, false, {"CVS", "x~", "A.TMP", "d.tmp", "plain.txt", ".hidden", "sub"}},
        {0x10, false, {".x", "x~", "A.TMP", "plain.txt", ".hidden"}},  // visible folders
        {0x04, false, {".x", "CVS", "x~", "A.TMP", "d.tmp", "plain.txt", "sub"}},
        {0x20 | 0x40, true, {"d.tmp", "plain.txt", "sub", "sub/inner.txt"}},
    };
    for (const Case& c : cases)
    {
        FileEntryData entry(base.c_str());
        EnumerationResult result;
        uint64_t total = 0;
        ASSERT_TRUE(m_Local.Enumerate(entry, result, c.recursive, total, c.flags)) << c.flags;
        EXPECT_EQ(c.expected, Names(result, base)) << "flags " << c.flags;
    }

    // Size mode lists nothing and adds up the files, recursively when asked.
    FileEntryData entry(base.c_str());
    EnumerationResult result;
    uint64_t total = 0;
    ASSERT_TRUE(m_Local.Enumerate(entry, result, true, total, 0x80));
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(1u + 2 + 3 + 4 + 5, total);

    FileEntryData missing(Path("missing").c_str());
    EXPECT_FALSE(m_Local.Enumerate(missing, result, false, total, 0));
}

TEST_F(LocalFileSystem, EnumerationRecordsAndLinks)
{
    mkdir(Path("target").c_str(), 0755);
    WriteWholeFile(Path("target/file"), "x");
    ASSERT_EQ(0, symlink(Path("target").c_str(), Path("link").c_str()));
    // A link back up would make a cycle.
    ASSERT_EQ(0, symlink(m_Temp.Path().c_str(), Path("target/up").c_str()));
    struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(0, utimes(Path("target/file").c_str(), times));

    FileEntryData entry(m_Temp.Path().c_str());
    EnumerationResult result;
    uint64_t total = 0;
    ASSERT_TRUE(m_Local.Enumerate(entry, result, true, total, 0));
    std::set<std::string> names = Names(result, m_Temp.Path());
    EXPECT_EQ((std::set<std::string>{"target", "target/file", "target/up", "link"}), names);
    for (size_t i = 0; i < result.size(); ++i)
    {
        const std::string name = std::string(result[i].path).substr(m_Temp.Path().size() + 1);
        EXPECT_EQ(name != "target/file", result[i].isDirectory) << name;
        EXPECT_EQ(name == "link" || name == "target/up", result[i].isSymLink) << name;
        if (name == "target/file")
        {
            EXPECT_EQ(1000000000LL * 10000000 + 621355968000000000LL, result[i].modificationDate.ticks);
        }
    }
}

TEST_F(LocalFileSystem, DeleteRecursiveAndLinks)
{
    mkdir(Path("tree").c_str(), 0755);
    mkdir(Path("tree/sub").c_str(), 0755);
    WriteWholeFile(Path("tree/sub/file"), "x");
    WriteWholeFile(Path("tree/.hidden"), "x");
    mkdir(Path("kept").c_str(), 0755);
    WriteWholeFile(Path("kept/file"), "x");
    ASSERT_EQ(0, symlink(Path("kept").c_str(), Path("tree/link").c_str()));
    ASSERT_EQ(0, symlink(Path("kept").c_str(), Path("link").c_str()));

    // Not recursive: a folder with contents stays.
    FileEntryData tree(Path("tree").c_str());
    EXPECT_FALSE(tree.Delete(false));
    EXPECT_TRUE(PathExists(Path("tree")));

    // A link to a folder: only the link goes.
    FileEntryData link(Path("link").c_str());
    EXPECT_TRUE(link.Delete(true));
    EXPECT_FALSE(PathExists(Path("link")));
    EXPECT_TRUE(PathExists(Path("kept/file")));

    EXPECT_TRUE(tree.Delete(true));
    EXPECT_FALSE(PathExists(Path("tree")));
    EXPECT_TRUE(PathExists(Path("kept/file")));

    FileEntryData missing(Path("missing").c_str());
    EXPECT_FALSE(missing.Delete(false));
    EXPECT_EQ(kFileErrorNotFound, missing.GetLastError());
}

TEST_F(LocalFileSystem, HomeFolderAndPathText)
{
    ScopedEnvironment home("HOME", m_Temp.Path().c_str());
    LocalFileSystemPosix local;
    EXPECT_EQ(m_Temp.Path() + "/name", local.ToAbsolute("~/name").c_str());
    EXPECT_STREQ("/already/absolute", local.ToAbsolute("/already/absolute").c_str());

    struct ParentCase { const char* path; bool found; const char* parent; };
    const ParentCase parents[] = {
        {"/a/b/c", true, "/a/b"}, {"/a/b/c//", true, "/a/b"}, {"a\\b\\c", true, "a/b"}, {"/a", true, ""}, {"name", false, ""},
    };
    for (const ParentCase& c : parents)
    {
        basic_string parent;
        EXPECT_EQ(c.found, local.GetParentPath(c.path, parent)) << c.path;
        if (c.found)
        {
            EXPECT_STREQ(c.parent, parent.c_str()) << c.path;
        }
    }
    EXPECT_STREQ("c.txt", local.GetFileName("/a/b/c.txt"));
    EXPECT_STREQ("c.txt", local.GetFileName("a\\b\\c.txt"));
    EXPECT_STREQ("plain", local.GetFileName("plain"));
}

TEST_F(LocalFileSystem, LongPathReadsAreCutWritesRefused)
{
    // A file whose path is exactly what a 1040-character path is cut to.
    const std::string kept = filetest::MakePathOfLength(m_Temp.Path(), kMaxPathLength - 1);
    ASSERT_EQ(1039u, kept.size());
    WriteWholeFile(kept, "the cut file");
    const std::string longPath = kept + "XYZ";

    FileEntryData exact(kept.c_str());
    EXPECT_FALSE(exact.IsPathTruncated());
    FileEntryData entry(longPath.c_str());
    EXPECT_TRUE(entry.IsPathTruncated());
    EXPECT_EQ(kept, entry.GetPath());

    // Reading keeps the cut path.
    FileAccessor reader;
    ASSERT_TRUE(reader.Open(longPath.c_str(), kFileRead, 0));
    char buffer[32];
    uint64_t actual = 0;
    ASSERT_TRUE(reader.Read(sizeof(buffer), buffer, &actual));
    EXPECT_EQ("the cut file", std::string(buffer, actual));

    // Writing, deleting and moving refuse it with error 14; the cut file is untouched.
    for (FilePermission mode : {kFileWrite, kFileReadWrite, kFileAppend})
    {
        FileAccessor writer;
        EXPECT_FALSE(writer.Open(longPath.c_str(), mode, 0));
        EXPECT_EQ(kFileErrorOther, writer.GetEntry().GetLastError());
    }
    EXPECT_FALSE(entry.Delete(true));
    EXPECT_EQ(kFileErrorOther, entry.GetLastError());
    FileEntryData target(Path("moved").c_str());
    entry.SetLastError(0);
    EXPECT_FALSE(m_Local.Move(entry, target));
    EXPECT_EQ(kFileErrorOther, entry.GetLastError());
    FileEntryData source(Path("source").c_str());
    WriteWholeFile(Path("source"), "s");
    EXPECT_FALSE(m_Local.Move(source, entry));
    EXPECT_EQ(kFileErrorOther, source.GetLastError());
    EXPECT_FALSE(m_Local.CreateAsDir(entry));
    EXPECT_FALSE(m_Local.SetLength(entry, 0));
    EXPECT_FALSE(m_Local.Touch(entry));
    EXPECT_FALSE(m_Local.Copy(source, entry));
    EXPECT_EQ("the cut file", ReadWholeFile(kept));
    EXPECT_TRUE(PathExists(Path("source")));
}

TEST_F(LocalFileSystem, CopyAndMove)
{
    // Larger than the copy buffer, so the loop runs more than once.
    std::string contents(200000, '\0');
    for (size_t i = 0; i < contents.size(); ++i)
        contents[i] = char(i * 7);
    WriteWholeFile(Path("big"), contents);
    chmod(Path("big").c_str(), 0640);
    FileEntryData from(Path("big").c_str());
    FileEntryData to(Path("copy").c_str());
    ASSERT_TRUE(m_Local.Copy(from, to));
    EXPECT_EQ(contents, ReadWholeFile(Path("copy")));

    WriteWholeFile(Path("empty"), "");
    chmod(Path("empty").c_str(), 0604);
    FileEntryData emptyFrom(Path("empty").c_str());
    FileEntryData emptyTo(Path("empty-copy").c_str());
    ASSERT_TRUE(m_Local.Copy(emptyFrom, emptyTo));
    struct stat status;
    ASSERT_EQ(0, stat(Path("empty-copy").c_str(), &status));
    EXPECT_EQ(0, status.st_size);
    EXPECT_EQ(0604u, status.st_mode & 0777);

    FileEntryData missing(Path("missing").c_str());
    EXPECT_FALSE(m_Local.Copy(missing, to));
    EXPECT_EQ(kFileErrorNotFound, missing.GetLastError());

    FileEntryData moved(Path("moved").c_str());
    ASSERT_TRUE(m_Local.Move(to, moved));
    EXPECT_FALSE(PathExists(Path("copy")));
    EXPECT_EQ(contents, ReadWholeFile(Path("moved")));
    EXPECT_FALSE(m_Local.Move(missing, moved));
    EXPECT_EQ(kFileErrorNotFound, missing.GetLastError());
}

TEST_F(LocalFileSystem, LocksAndLockQueries)
{
    const std::string path = Path("locked");
    WriteWholeFile(path, "x");
    EXPECT_FALSE(IsFileLockedAtPath(path.c_str()));
    EXPECT_FALSE(IsFileLockedAtPath(Path("missing").c_str()));

    FileEntryData entry(path.c_str());
    FileAccessor holder;
    ASSERT_TRUE(entry.Lock(kFileLockExclusive, &holder));
    EXPECT_EQ(nullptr, entry.GetHandle());
    EXPECT_TRUE(holder.IsOpen());
    EXPECT_TRUE(IsFileLockedAtPath(path.c_str()));
    // A folder holding a locked file counts as locked.
    EXPECT_TRUE(IsFileLockedAtPath(m_Temp.Path().c_str()));

    // A second exclusive lock is refused and leaves nothing open.
    FileEntryData second(path.c_str());
    EXPECT_FALSE(m_Local.Lock(second, kFileLockExclusive));
    EXPECT_EQ(nullptr, second.GetHandle());
    EXPECT_TRUE(m_Local.Lock(holder.GetEntry(), kFileLockUnlock));
    EXPECT_EQ(nullptr, holder.GetEntry().GetHandle());
    EXPECT_FALSE(IsFileLockedAtPath(path.c_str()));
    EXPECT_FALSE(IsFileLockedAtPath(m_Temp.Path().c_str()));

    FileEntryData notOpen(path.c_str());
    EXPECT_FALSE(m_Local.Lock(notOpen, kFileLockUnlock));
}

TEST_F(LocalFileSystem, AttributesAndDates)
{
    const std::string path = Path("file");
    WriteWholeFile(path, "x");
    chmod(path.c_str(), 0644);
    FileEntryData entry(path.c_str());
    EXPECT_FALSE(m_Local.IsReadOnly(entry));
    ASSERT_TRUE(m_Local.SetReadOnly(entry, true));
    EXPECT_TRUE(m_Local.IsReadOnly(entry));
    struct stat status;
    ASSERT_EQ(0, stat(path.c_str(), &status));
    EXPECT_EQ(0444u, status.st_mode & 0777);
    ASSERT_TRUE(m_Local.SetReadOnly(entry, false));
    EXPECT_FALSE(m_Local.IsReadOnly(entry));

    struct timeval times[2] = {{0, 0}, {0, 0}};
    ASSERT_EQ(0, utimes(path.c_str(), times));
    EXPECT_EQ(621355968000000000LL, m_Local.GetLastModificationDate(entry).ticks);
    EXPECT_TRUE(m_Local.Touch(entry));
    EXPECT_GT(m_Local.GetLastModificationDate(entry).ticks, 621355968000000000LL);
    FileEntryData missing(Path("missing").c_str());
    EXPECT_EQ(0, m_Local.GetLastModificationDate(missing).ticks);

    EXPECT_TRUE(m_Local.ExistsForWrite(entry, 0));
    EXPECT_FALSE(m_Local.ExistsForWrite(entry, 1));
    basic_string physical;
    uint64_t offset = 9, size = 0;
    ASSERT_TRUE(m_Local.GetFileLocation(entry, physical, offset, size));
    EXPECT_EQ(path, physical.c_str());
    EXPECT_EQ(0u, offset);
    EXPECT_EQ(1u, size);
    EXPECT_FALSE(m_Local.GetFileLocation(missing, physical, offset, size));

    ASSERT_EQ(0, symlink(path.c_str(), Path("link").c_str()));
    FileEntryData link(Path("link").c_str());
    EXPECT_TRUE(m_Local.IsSymLink(link));
    EXPECT_FALSE(m_Local.IsSymLink(entry));
    FileEntryData real;
    ASSERT_TRUE(m_Local.GetRealPath(link, real));
    char expected[PATH_MAX];
    ASSERT_NE(nullptr, realpath(path.c_str(), expected));
    EXPECT_STREQ(expected, real.GetPath());
    EXPECT_FALSE(m_Local.GetRealPath(missing, real));
}

TEST_F(LocalFileSystem, FoldersAndDiskSpace)
{
    ScopedEnvironment home("HOME", m_Temp.Path().c_str());
    LocalFileSystemPosix local;
    const std::string config = m_Temp.Path() + "/.config/kestu3d";
    {
        filetest::ConsoleCapture console;
        EXPECT_EQ(config, local.GetUserConfigFolder().c_str());
        EXPECT_EQ("Creating user config folder: " + config + "\n", console.Text());
    }
    {
        // Once it exists, nothing is printed; the caches folder is made below the library folder.
        filetest::ConsoleCapture console;
        EXPECT_EQ(config, local.GetLibraryFolder().c_str());
        EXPECT_EQ(config + "/Caches", local.GetCachesFolder().c_str());
        EXPECT_EQ("", console.Text());
    }
    struct stat status;
    EXPECT_EQ(0, stat((config + "/Caches").c_str(), &status));
    EXPECT_TRUE(S_ISDIR(status.st_mode));

    const std::string application = local.GetApplicationFolder().c_str();
    EXPECT_FALSE(application.empty());
    EXPECT_EQ(application, local.GetPlayerFolder().c_str());
    EXPECT_EQ(std::string(local.GetContentsFolder().c_str()) + "/Data", local.GetDataFolder().c_str());
    EXPECT_EQ(std::string(local.GetDataFolder().c_str()) + "/Managed", local.GetManagedFolder().c_str());

    uint64_t bytes = 0;
    EXPECT_TRUE(local.GetAvailableDiskSpace(m_Temp.Path().c_str(), bytes));
    EXPECT_GT(bytes, 0u);
    filetest::ConsoleCapture console;
    EXPECT_FALSE(local.GetAvailableDiskSpace("/no/such/folder", bytes));
    EXPECT_EQ("statvfs failed with errno=2; path was /no/such/folder\n", console.Text());
}

TEST_F(LocalFileSystem, UserConfigFolderNeedsHome)
{
    ScopedEnvironment home("HOME", "");
    LocalFileSystemPosix local;
    EXPECT_STREQ("", local.GetUserConfigFolder().c_str());
}
