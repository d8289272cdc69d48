#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/Streaming/ArchiveFileSystem.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Streaming/ArchiveFormat.h"
#include "Runtime/Streaming/Decompressor.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"

using filetest::ReadWholeFile;

namespace
{
std::string Contents(const std::string& name)
{
    std::string text;
    while (text.size() < 3000)
        text += name + " holds these bytes; ";
    return text;
}

// The data folder's archive: files (some beside and below the folder "a"), the folder itself as
// a directory entry, blocks stored or compressed as asked.
std::string WriteDataArchive(const std::string& folder, const char* name, int32_t compression)
{
    ArchiveWriter writer;
    const char* const files[] = {"globalgamemanagers", "a.txt", "a/x", "a/y/z", "ab", ".hidden", "CVS", "backup~", "Scratch.TMP"};
    for (const char* file : files)
    {
        const std::string text = Contents(file);
        writer.AddFile(file, text.data(), text.size());
    }
    writer.AddFile("a", "", 0, ArchiveNodeFlags::DirectoryNode);
    writer.AddFile("a/y", "", 0, ArchiveNodeFlags::DirectoryNode);
    ArchiveWriterSettings settings;
    settings.blockCompression = compression;
    settings.blockSize = 4096;
    dynamic_array<uint8_t> bytes;
    EXPECT_TRUE(writer.WriteKestuFS(settings, bytes));
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(WriteArchiveBytesToFile(path.c_str(), bytes));
    return path;
}

std::vector<std::string> Listing(ArchiveFileSystem& archives, const std::string& path, bool recursive, uint32_t flags = 0,
    bool* answered = nullptr)
{
    FileEntryData entry(path.c_str());
    EnumerationResult result;
    uint64_t total = 0;
    const bool ok = archives.Enumerate(entry, result, recursive, total, flags);
    if (answered != nullptr)
        *answered = ok;
    std::vector<std::string> paths;
    for (size_t i = 0; i < result.size(); ++i)
        paths.push_back(result[i].path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Opens the entry of path through the handler and reads it whole.
std::string ReadEntry(ArchiveFileSystem& archives, const std::string& path)
{
    FileEntryData entry(path.c_str());
    if (!archives.Open(entry, kFileRead, 0))
        return "<not opened>";
    std::string text(size_t(archives.GetLength(entry)), '\0');
    uint64_t actual = 0;
    const bool read = archives.Read(entry, text.size(), text.data(), &actual);
    archives.Close(entry);
    return read && actual == text.size() ? text : "<not read>";
}
} // namespace

TEST(ArchiveFileSystem, Paths)
{
    TemporaryFolder data;
    const std::string archive = WriteDataArchive(data.Path(), "data.kestu3d", kCompressionLz4);
    ArchiveFileSystem archives(MemLabelIdentifier::File, (data.Path() + "/").c_str());
    ASSERT_TRUE(archives.MountArchive(archive.c_str(), nullptr));
    EXPECT_FALSE(archives.MountArchive(archive.c_str(), nullptr)) << "mounted once only";

    // With the data folder as root: the full path and the relative path name the entry; one "/"
    // is dropped, not two; the letter case counts.
    const std::string managers = Contents("globalgamemanagers");
    EXPECT_EQ(ReadEntry(archives, data / "globalgamemanagers"), managers);
    EXPECT_EQ(ReadEntry(archives, "globalgamemanagers"), managers);
    EXPECT_EQ(ReadEntry(archives, data.Path() + "//globalgamemanagers"), "<not opened>");
    EXPECT_EQ(ReadEntry(archives, data / "GlobalGameManagers"), "<not opened>");
    FileEntryData missing((data / "nothing").c_str());
    EXPECT_FALSE(archives.Open(missing, kFileRead, 0));
    EXPECT_EQ(missing.GetLastError(), 0);
    FileEntryData forWriting((data / "ab").c_str());
    EXPECT_FALSE(archives.Open(forWriting, kFileWrite, 0));
    EXPECT_FALSE(archives.Open(forWriting, kFileReadWrite, 0));
    EXPECT_EQ(forWriting.GetLastError(), 0);

    // Path queries.
    FileEntryData folder((data / "a").c_str()), file((data / "a/x").c_str());
    EXPECT_TRUE(archives.Exists(folder));
    EXPECT_TRUE(archives.IsDirectory(folder));
    EXPECT_FALSE(archives.IsDirectory(file));
    EXPECT_EQ(archives.GetLength(file), Contents("a/x").size());
    basic_string parent;
    EXPECT_TRUE(archives.GetParentPath((data / "a/x").c_str(), parent));
    EXPECT_EQ(std::string(parent.c_str()), data / "a");
    EXPECT_FALSE(archives.GetParentPath((data / "a.txt").c_str(), parent)) << "the data folder is no entry";
    EXPECT_TRUE(archives.HandlesPath((data / "anything").c_str()));
    EXPECT_FALSE(archives.HandlesPath("/elsewhere/a"));
    EXPECT_STREQ(archives.GetName(), "Archive");
    EXPECT_FALSE(archives.ExistsForWrite(file, 0));
    EXPECT_EQ(file.GetLastError(), 0);
    EXPECT_FALSE(archives.IsReadOnly(file));
    EXPECT_EQ(file.GetLastError(), int32_t(kFileErrorNotSupported));

    // Enumeration: direct children unless recursive; entries beside the folder are not in it.
    EXPECT_EQ(Listing(archives, data / "a", false), (std::vector<std::string>{data / "a/x", data / "a/y"}));
    EXPECT_EQ(Listing(archives, data / "a/", true), (std::vector<std::string>{data / "a/x", data / "a/y", data / "a/y/z"}));
    EXPECT_EQ(Listing(archives, "a", false), (std::vector<std::string>{"a/x", "a/y"}));
    const std::vector<std::string> root = Listing(archives, data.Path(), false);
    EXPECT_EQ(root.size(), 8u);
    EXPECT_EQ(std::count_if(root.begin(), root.end(), [](const std::string& p) { return p.find("/a/") != std::string::npos; }), 0);
    bool answered = true;
    EXPECT_TRUE(Listing(archives, data / "nofolder", false, 0, &answered).empty());
    EXPECT_FALSE(answered);
    EXPECT_EQ(Listing(archives, data / "a", false, kEnumerateSkipFolders), (std::vector<std::string>{data / "a/x"}));
    EXPECT_EQ(Listing(archives, data / "a", false, kEnumerateSkipFiles), (std::vector<std::string>{data / "a/y"}));
    EXPECT_EQ(Listing(archives, data.Path(), false, kEnumerateSkipSystemNames | kEnumerateSkipTemporaryFiles),
        (std::vector<std::string>{data / "a", data / "a.txt", data / "ab", data / "globalgamemanagers"}));

    // Seeking and reading at the end.
    FileEntryData entry((data / "ab").c_str());
    ASSERT_TRUE(archives.Open(entry, kFileRead, 0));
    const std::string ab = Contents("ab");
    EXPECT_FALSE(archives.Seek(entry, int64_t(ab.size()), kFileOriginBegin));
    EXPECT_FALSE(archives.Seek(entry, -1, kFileOriginBegin));
    EXPECT_FALSE(archives.Seek(entry, 0, FileOrigin(4)));
    ASSERT_TRUE(archives.Seek(entry, 1, kFileOriginEnd));
    EXPECT_EQ(archives.GetPosition(entry), int64_t(ab.size() - 1));
    char last[4] = {};
    uint64_t actual = 0;
    ASSERT_TRUE(archives.Read(entry, sizeof(last), last, &actual));
    EXPECT_EQ(actual, 1u);
    EXPECT_EQ(last[0], ab.back());
    EXPECT_TRUE(archives.ReadAt(entry, ab.size(), sizeof(last), last, &actual));
    EXPECT_EQ(actual, 0u);
    EXPECT_FALSE(archives.ReadAt(entry, ab.size() + 1, sizeof(last), last, &actual));
    EXPECT_TRUE(archives.Seek(entry, -10, kFileOriginCurrent));
    EXPECT_EQ(archives.GetPosition(entry), int64_t(ab.size() - 10));
    EXPECT_TRUE(archives.Close(entry));
    EXPECT_FALSE(archives.Close(entry));

    // A second archive under a mount point; its keys are the mount point and the path joined as they are.
    const std::string extra = WriteDataArchive(data.Path(), "extra.kestu3d", kCompressionNone);
    ASSERT_TRUE(archives.MountArchive(extra.c_str(), "mp/"));
    EXPECT_EQ(ReadEntry(archives, data / "mp/a/x"), Contents("a/x"));
    EXPECT_EQ(ReadEntry(archives, data / "a/x"), Contents("a/x"));

    // Physical locations: none inside LZ4 blocks; stored blocks give the archive and the offset.
    basic_string physical;
    uint64_t offset = 0, size = 0;
    FileEntryData compressed((data / "a.txt").c_str());
    EXPECT_FALSE(archives.GetFileLocation(compressed, physical, offset, size));
    FileEntryData stored((data / "mp/a.txt").c_str());
    ASSERT_TRUE(archives.GetFileLocation(stored, physical, offset, size));
    EXPECT_EQ(std::string(physical.c_str()), extra);
    EXPECT_EQ(size, Contents("a.txt").size());
    EXPECT_EQ(ReadWholeFile(extra).substr(size_t(offset), size_t(size)), Contents("a.txt"));
}

// The archive's file is open only while a file inside it is; a failed reopening fails the open.
TEST(ArchiveFileSystem, ArchiveFileOpenWhileFilesAre)
{
    TemporaryFolder data;
    const std::string archive = WriteDataArchive(data.Path(), "data.kestu3d", kCompressionLzma);
    ArchiveFileSystem archives(MemLabelIdentifier::File, data.Path().c_str());
    ASSERT_TRUE(archives.MountArchive(archive.c_str(), nullptr));

    FileEntryData first((data / "a/x").c_str()), second((data / "ab").c_str());
    ASSERT_TRUE(archives.Open(first, kFileRead, 0));
    ASSERT_TRUE(archives.Open(second, kFileRead, 0));
    EXPECT_TRUE(archives.Close(first));
    // The second file still reads; then the last close lets the archive go.
    std::string text(Contents("ab").size(), '\0');
    uint64_t actual = 0;
    ASSERT_TRUE(archives.Read(second, text.size(), text.data(), &actual));
    EXPECT_EQ(text, Contents("ab"));
    EXPECT_TRUE(archives.Close(second));

    // Without its file the archive cannot serve an open: the open fails with the I/O error code.
    ASSERT_EQ(rename(archive.c_str(), (archive + ".moved").c_str()), 0);
    filetest::ConsoleCapture console;
    FileEntryData third((data / "a/x").c_str());
    EXPECT_FALSE(archives.Open(third, kFileRead, 0));
    EXPECT_EQ(third.GetLastError(), int32_t(kFileErrorOther));
    EXPECT_NE(console.Text().find("Unable to open archive file: " + archive), std::string::npos) << console.Text();
    ASSERT_EQ(rename((archive + ".moved").c_str(), archive.c_str()), 0);
    EXPECT_EQ(ReadEntry(archives, data / "a/x"), Contents("a/x"));
}
