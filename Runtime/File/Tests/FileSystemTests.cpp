#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Streaming/ArchiveFileSystem.h"
#include "Runtime/File/File.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/HandlerChain.h"
#include "Runtime/File/IFile.h"
#include "Runtime/File/LocalFileSystemHandler.h"
#include "Runtime/File/Tests/FileTestSupport.h"

using filetest::ReadWholeFile;
using filetest::WriteWholeFile;

namespace
{
// Claims paths with its prefix and records which operations reached it.
class RecordingHandler : public FileSystemHandler
{
public:
    RecordingHandler(const char* name, std::vector<std::string>& calls, bool answer = false)
        : m_Name(name), m_Calls(calls), m_Answer(answer) {}

    bool Open(FileEntryData& entry, FilePermission, uint32_t) override
    {
        Record("Open");
        if (m_Answer)
            entry.SetHandlers(this, this);
        return m_Answer;
    }
    bool Read(FileEntryData&, uint64_t size, void* buffer, uint64_t* actual) override
    {
        Record("Read");
        const size_t count = std::min<size_t>(size, strlen(m_Name));
        memcpy(buffer, m_Name, count);
        *actual = count;
        return true;
    }
    bool Close(FileEntryData&) override
    {
        Record("Close");
        return m_CloseResult;
    }
    uint64_t GetLength(FileEntryData&) override { return strlen(m_Name); }
    bool HandlesPath(const char* path) const override { return strncmp(path, m_Name, strlen(m_Name)) == 0; }
    bool IsAbsolute(const char* path) const override { return HandlesPath(path); }
    const char* GetName() const override { return m_Name; }
    bool Exists(FileEntryData&) override { Record("Exists"); return m_Answer; }
    bool IsDirectory(FileEntryData&) override { Record("IsDirectory"); return true; }
    bool Delete(FileEntryData&, bool) override { Record("Delete"); return m_Answer; }
    bool Enumerate(FileEntryData&, EnumerationResult& result, bool, uint64_t&, uint32_t) override
    {
        Record("Enumerate");
        strcpy(result.push_back().path, m_Name);
        return m_Answer;
    }

    bool m_CloseResult = true;

private:
    void Record(const char* operation) const { m_Calls.push_back(std::string(m_Name) + "." + operation); }

    const char* m_Name;
    std::vector<std::string>& m_Calls;
    bool m_Answer;
};

// A "KestuFS" archive laid out field by field: information area and one data block stored as
// they are, every file a directory node.
std::string MakeStoredArchive(const std::vector<std::pair<std::string, std::string>>& files)
{
    auto u16 = [](std::string& out, uint16_t v) { out += char(v >> 8); out += char(v); };
    auto u32 = [](std::string& out, uint32_t v) { for (int s = 24; s >= 0; s -= 8) out += char(v >> s); };
    auto u64 = [&](std::string& out, uint64_t v) { u32(out, uint32_t(v >> 32)); u32(out, uint32_t(v)); };
    std::string data, info(16, '\0'); // data hash
    u32(info, 1);                     // block count
    for (const auto& file : files)
        data += file.second;
    u32(info, uint32_t(data.size())); // uncompressed size
    u32(info, uint32_t(data.size())); // compressed size
    u16(info, 0);                     // stored
    u32(info, uint32_t(files.size()));
    uint64_t offset = 0;
    for (const auto& file : files)
    {
        u64(info, offset);
        u64(info, file.second.size());
        u32(info, 0);
        info += file.first + '\0';
        offset += file.second.size();
    }
    std::string header("KestuFS\0", 8);
    u32(header, 6);
    header += std::string("5.x.x\0" "5.x.x\0", 12);
    u64(header, 44 + info.size() + data.size()); // file size
    u32(header, uint32_t(info.size()));          // compressed information size
    u32(header, uint32_t(info.size()));          // uncompressed information size
    u32(header, 0x40);                           // directory in the information area, stored
    return header + info + data;
}

std::string ReadThroughAccessor(const std::string& path, std::string* handlerName = nullptr)
{
    FileAccessor accessor;
    if (!accessor.Open(path.c_str(), kFileRead, 0))
        return "<not opened>";
    if (handlerName != nullptr)
        *handlerName = accessor.GetEntry().GetOwner()->GetName();
    char buffer[256];
    uint64_t actual = 0;
    if (!accessor.Read(sizeof(buffer), buffer, &actual))
        return "<not read>";
    return std::string(buffer, actual);
}

// An open file over a string, counting its destruction.
class StringFile : public IFile
{
public:
    StringFile(std::string text, int& destroyed) : m_Text(std::move(text)), m_Destroyed(destroyed) {}
    ~StringFile() override { ++m_Destroyed; }
    bool Open(FileEntryData&, FilePermission mode, uint32_t) override { return mode == kFileRead; }
    bool Close() override { ++closes; return true; }
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* actual) override
    {
        m_Position = position;
        return Read(size, buffer, actual);
    }
    bool Read(uint64_t size, void* buffer, uint64_t* actual) override
    {
        *actual = m_Position < m_Text.size() ? std::min<uint64_t>(size, m_Text.size() - m_Position) : 0;
        memcpy(buffer, m_Text.data() + m_Position, *actual);
        m_Position += *actual;
        return *actual != 0;
    }
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    bool Seek(int64_t offset, FileOrigin) override { m_Position = uint64_t(offset); return true; }
    uint64_t GetPosition() override { return m_Position; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t GetLength() override { return m_Text.size(); }

    int closes = 0;

private:
    std::string m_Text;
    uint64_t m_Position = 0;
    int& m_Destroyed;
};
}

// Inside this namespace FileSystem names the fixture (every test gets a fresh file system);
// the engine's class is ::FileSystem.
namespace filesystemtests
{
class FileSystem : public filetest::FreshFileSystemTest {};

TEST_F(FileSystem, EntryPathsUseForwardSlashes)
{
    FileEntryData backslashed("dir\\sub\\name.txt");
    FileEntryData forward("dir/sub/name.txt");
    EXPECT_STREQ(forward.GetPath(), backslashed.GetPath());
    EXPECT_STREQ("dir/sub/name.txt", backslashed.GetPath());
    EXPECT_FALSE(backslashed.IsPathTruncated());
}

TEST_F(FileSystem, EntryCopyKeepsHandlersButNotHandleOrError)
{
    FileEntryData original("/some/path");
    original.SetLastError(kFileErrorNotFound);
    int block = 0;
    original.SetHandle(&block);
    FileEntryData copy(original);
    EXPECT_STREQ("/some/path", copy.GetPath());
    EXPECT_EQ(original.GetOwner(), copy.GetOwner());
    EXPECT_EQ(nullptr, copy.GetHandle());
    EXPECT_EQ(kFileErrorNone, copy.GetLastError());
    original.SetHandle(nullptr);
}

TEST_F(FileSystem, MountedHandlersServeTheirPathsNewestFirst)
{
    std::vector<std::string> calls;
    RecordingHandler older("test:", calls);
    RecordingHandler newer("test:new", calls);
    ::FileSystem& fileSystem = GetFileSystem();

    EXPECT_FALSE(fileSystem.MountHandler(nullptr));
    EXPECT_TRUE(fileSystem.MountHandler(&older));
    EXPECT_FALSE(fileSystem.MountHandler(&older));
    EXPECT_TRUE(fileSystem.MountHandler(&newer));

    EXPECT_EQ(&newer, fileSystem.FindHandler("test:new/file"));
    EXPECT_EQ(&older, fileSystem.FindHandler("test:other"));
    EXPECT_EQ(fileSystem.GetLocalHandler(), fileSystem.FindHandler("/tmp/file"));
    EXPECT_EQ(&older, FileEntryData("test:x").GetOwner());

    EXPECT_TRUE(fileSystem.UnmountHandler(&newer));
    EXPECT_FALSE(fileSystem.UnmountHandler(&newer));
    EXPECT_EQ(&older, fileSystem.FindHandler("test:new/file"));
    EXPECT_TRUE(fileSystem.UnmountHandler(&older));
}

TEST_F(FileSystem, ToAbsoluteAsksMountedHandlersThenTheLocalOne)
{
    std::vector<std::string> calls;
    RecordingHandler handler("test:", calls);
    ::FileSystem& fileSystem = GetFileSystem();
    ::FileSystem::SetCurrentDirectory("/work/dir");
    EXPECT_STREQ("/work/dir/relative.txt", fileSystem.ToAbsolute("relative.txt").c_str());
    EXPECT_STREQ("/abs.txt", fileSystem.ToAbsolute("/abs.txt").c_str());
    EXPECT_FALSE(fileSystem.IsAbsolute("relative.txt"));
    EXPECT_TRUE(fileSystem.IsAbsolute("/abs.txt"));
    // A path a mounted handler calls absolute stays as it is.
    EXPECT_STREQ("/work/dir/test:x", fileSystem.ToAbsolute("test:x").c_str());
    ASSERT_TRUE(fileSystem.MountHandler(&handler));
    EXPECT_STREQ("test:x", fileSystem.ToAbsolute("test:x").c_str());
    EXPECT_TRUE(fileSystem.IsAbsolute("test:x"));
    fileSystem.UnmountHandler(&handler);
}

TEST_F(FileSystem, UnsupportedOperationsSetError15)
{
    std::vector<std::string> calls;
    RecordingHandler handler("test:", calls);
    FileEntryData entry("/tmp");
    struct Case { const char* name; bool (*run)(FileSystemHandler&, FileEntryData&); };
    const Case cases[] = {
        {"UnsupportedOperation", [](FileSystemHandler& h, FileEntryData& e) { return h.UnsupportedOperation(e); }},
        {"IsReadOnly", [](FileSystemHandler& h, FileEntryData& e) { return h.IsReadOnly(e); }},
        {"SetReadOnly", [](FileSystemHandler& h, FileEntryData& e) { return h.SetReadOnly(e, true); }},
        {"ExistsForWrite", [](FileSystemHandler& h, FileEntryData& e) { return h.ExistsForWrite(e, 0); }},
        {"Move", [](FileSystemHandler& h, FileEntryData& e) { return h.Move(e, e); }},
    };
    for (const Case& c : cases)
    {
        entry.SetLastError(kFileErrorNone);
        EXPECT_FALSE(c.run(handler, entry)) << c.name;
        EXPECT_EQ(kFileErrorNotSupported, entry.GetLastError()) << c.name;
    }
}

TEST_F(FileSystem, AccessorNeverOpenedClosesTrue)
{
    FileAccessor accessor;
    EXPECT_TRUE(accessor.Close());
    uint64_t actual = 7;
    char byte;
    EXPECT_FALSE(accessor.Read(1, &byte, &actual));
    EXPECT_EQ(0u, actual);
    EXPECT_EQ(0u, accessor.GetFileLength());
}

TEST_F(FileSystem, IFileAdapterEntryServesOneOpening)
{
    int destroyed = 0;
    {
        // Not owned: closing answers true and the file lives on.
        StringFile file("adapter text", destroyed);
        FileAccessor accessor;
        ASSERT_TRUE(accessor.OpenEntry(CreateIFileAdapterEntry(MemLabelIdentifier::File, &file, false), kFileRead, 0));
        char buffer[32];
        uint64_t actual = 0;
        ASSERT_TRUE(accessor.ReadAt(8, sizeof(buffer), buffer, &actual));
        EXPECT_EQ("text", std::string(buffer, actual));
        EXPECT_EQ(12u, accessor.GetFileLength());
        EXPECT_TRUE(accessor.Close());
        EXPECT_EQ(0, file.closes);
        EXPECT_EQ(0, destroyed);
    }
    EXPECT_EQ(1, destroyed);

    // Owned: closing closes and destroys the file with the adapter's label.
    destroyed = 0;
    StringFile* owned = KESTU_NEW(StringFile, MemLabelIdentifier::File, "x", destroyed);
    FileAccessor accessor;
    ASSERT_TRUE(accessor.OpenEntry(CreateIFileAdapterEntry(MemLabelIdentifier::File, owned, true), kFileRead, 0));
    EXPECT_TRUE(accessor.Close());
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(nullptr, accessor.GetEntry().GetOperatingHandler());

    // An opening the file refuses leaves the accessor to free the adapter on close.
    StringFile refusing("y", destroyed);
    FileAccessor writer;
    EXPECT_FALSE(writer.OpenEntry(CreateIFileAdapterEntry(MemLabelIdentifier::File, &refusing, false), kFileWrite, 0));
    EXPECT_TRUE(writer.Close());
}

TEST_F(FileSystem, PlayerDataArchive)
{
    const std::string data = m_Temp.Path();
    const std::string archive = m_Temp / "data.kestu3d";
    WriteWholeFile(archive, MakeStoredArchive({{"globalgamemanagers", "from archive"}, {"both.txt", "archive copy"}}));
    WriteWholeFile(m_Temp / "both.txt", "disk copy");
    WriteWholeFile(m_Temp / "ondisk.txt", "disk only");

    filetest::ConsoleCapture console;
    ASSERT_TRUE(GetFileSystem().InstallPlayerDataArchive(data.c_str(), archive.c_str()));
    EXPECT_EQ("Loading player data from " + archive + "\n", console.Text());

    std::string handler;
    EXPECT_EQ("from archive", ReadThroughAccessor(m_Temp / "globalgamemanagers", &handler));
    EXPECT_EQ("Archive", handler);
    EXPECT_EQ("archive copy", ReadThroughAccessor(m_Temp / "both.txt", &handler));
    EXPECT_EQ("disk only", ReadThroughAccessor(m_Temp / "ondisk.txt", &handler));
    EXPECT_EQ("Local", handler);
    EXPECT_EQ("<not opened>", ReadThroughAccessor(m_Temp / "nowhere.txt"));

    // The chain answers path queries from the first handler that has the file.
    FileEntryData inArchive((m_Temp / "globalgamemanagers").c_str());
    EXPECT_STREQ("Chain", inArchive.GetOwner()->GetName());
    EXPECT_TRUE(inArchive.Exists());
    EXPECT_EQ(12u, inArchive.GetLength());
    EXPECT_TRUE(FileExistsAtPath((m_Temp / "globalgamemanagers").c_str()));
    FileEntryData onDisk((m_Temp / "ondisk.txt").c_str());
    EXPECT_EQ(9u, onDisk.GetLength());

    // The File object reads through the chain as well.
    File file;
    ASSERT_TRUE(file.Open((m_Temp / "both.txt").c_str(), kFileRead));
    char buffer[16];
    ASSERT_EQ(4u, file.Read(8, buffer, sizeof(buffer)));
    EXPECT_EQ("copy", std::string(buffer, 4));
    file.Close();

    // Mounted once only.
    EXPECT_FALSE(GetFileSystem().GetPlayerDataArchive()->MountArchive(archive.c_str(), nullptr));
}

TEST_F(FileSystem, PlayerDataArchiveMissingOrUnreadable)
{
    ::FileSystem& fileSystem = GetFileSystem();
    const std::string archive = m_Temp / "data.kestu3d";
    {
        filetest::ConsoleCapture console;
        EXPECT_FALSE(fileSystem.InstallPlayerDataArchive(m_Temp.Path().c_str(), archive.c_str()));
        EXPECT_EQ("", console.Text());
        EXPECT_EQ(nullptr, fileSystem.GetPlayerDataArchive());
        EXPECT_EQ(fileSystem.GetLocalHandler(), fileSystem.FindHandler(archive.c_str()));
    }
    // A file that is not an archive: the mount fails, reported; the data folder is served from disk.
    WriteWholeFile(archive, "not an archive");
    filetest::ConsoleCapture console;
    EXPECT_FALSE(fileSystem.InstallPlayerDataArchive(m_Temp.Path().c_str(), archive.c_str()));
    const std::string& text = console.Text();
    EXPECT_EQ(0u, text.find("Loading player data from " + archive + "\nUnable to read header from archive file: " + archive + "\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\nFailed to install Player data archive: " + archive + "!\n")) << text;
    // Local files are still served.
    WriteWholeFile(m_Temp / "a.txt", "local");
    EXPECT_EQ("local", ReadThroughAccessor(m_Temp / "a.txt"));
}
}

TEST(HandlerChain, AnyHandlerOperationsAskNewestFirstAndStopAtTrue)
{
    std::vector<std::string> calls;
    RecordingHandler refusing("a", calls, false);
    RecordingHandler accepting("b", calls, true);
    HandlerChain chain;
    chain.AddHandler(&accepting);
    chain.AddHandler(&refusing);
    FileEntryData entry("/x");

    EXPECT_TRUE(chain.Delete(entry, false));
    EXPECT_EQ((std::vector<std::string>{"a.Delete", "b.Delete"}), calls);

    HandlerChain reversed;
    reversed.AddHandler(&refusing);
    reversed.AddHandler(&accepting);
    calls.clear();
    EXPECT_TRUE(reversed.Exists(entry));
    EXPECT_EQ((std::vector<std::string>{"b.Exists"}), calls);

    HandlerChain none;
    none.AddHandler(&refusing);
    EXPECT_FALSE(none.Delete(entry, true));
    EXPECT_STREQ("Chain", none.GetName());
}

TEST(HandlerChain, OpeningHandlerServesTheEntry)
{
    std::vector<std::string> calls;
    RecordingHandler refusing("a", calls, false);
    RecordingHandler accepting("b", calls, true);
    HandlerChain chain;
    chain.AddHandler(&accepting);
    chain.AddHandler(&refusing);

    FileEntryData entry("/x");
    chain.BindEntry(entry);
    EXPECT_EQ(&chain, entry.GetOperatingHandler());
    FileAccessor accessor;
    ASSERT_TRUE(accessor.OpenEntry(entry, kFileRead, 0));
    EXPECT_EQ(&accepting, accessor.GetEntry().GetOperatingHandler());
    char buffer[4];
    uint64_t actual = 0;
    ASSERT_TRUE(accessor.Read(sizeof(buffer), buffer, &actual));
    EXPECT_EQ("b", std::string(buffer, actual));
    EXPECT_TRUE(accessor.Close());
    EXPECT_EQ((std::vector<std::string>{"a.Open", "b.Open", "b.Read", "b.Close"}), calls);

    // Per-file calls on the chain itself answer the table's defaults.
    EXPECT_FALSE(chain.Read(entry, 1, buffer, &actual));
    EXPECT_TRUE(chain.Close(entry));
    EXPECT_EQ(0, chain.GetPosition(entry));
}

TEST(HandlerChain, PathQueriesGoToTheFirstHandlerWithThePath)
{
    std::vector<std::string> calls;
    RecordingHandler missing("missing", calls, false);
    RecordingHandler present("present", calls, true);
    HandlerChain chain;
    chain.AddHandler(&present);
    chain.AddHandler(&missing);
    FileEntryData entry("/x");

    EXPECT_EQ(7u, chain.GetLength(entry));
    calls.clear();
    EXPECT_TRUE(chain.IsDirectory(entry));
    EXPECT_EQ((std::vector<std::string>{"missing.Exists", "present.Exists", "present.IsDirectory"}), calls);

    HandlerChain empty;
    empty.AddHandler(&missing);
    EXPECT_EQ(0u, empty.GetLength(entry));
    EXPECT_EQ(0, empty.GetLastModificationDate(entry).ticks);
}

TEST(HandlerChain, EnumerationMergesEveryHandler)
{
    std::vector<std::string> calls;
    RecordingHandler failing("a", calls, false);
    RecordingHandler succeeding("b", calls, true);
    HandlerChain chain;
    chain.AddHandler(&succeeding);
    chain.AddHandler(&failing);
    FileEntryData entry("/x");
    EnumerationResult result;
    uint64_t total = 0;
    EXPECT_TRUE(chain.Enumerate(entry, result, false, total, 0));
    ASSERT_EQ(2u, result.size());
    EXPECT_STREQ("a", result[0].path);
    EXPECT_STREQ("b", result[1].path);

    HandlerChain onlyFailing;
    onlyFailing.AddHandler(&failing);
    EnumerationResult none;
    EXPECT_FALSE(onlyFailing.Enumerate(entry, none, false, total, 0));
}
