#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/MemoryFileSystem.h"

namespace
{
std::vector<uint8_t> ReadAll(MemoryFileData& data)
{
    std::vector<uint8_t> bytes(size_t(data.GetLength()));
    EXPECT_EQ(data.Read(0, bytes.size(), bytes.data()), bytes.size());
    return bytes;
}

bool AllZero(const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
    {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

// An entry of the given memory file system (which no path is routed to).
FileEntryData Entry(MemoryFileSystem& fileSystem, const char* path)
{
    FileEntryData entry(path);
    fileSystem.BindEntry(entry);
    return entry;
}

bool WriteText(MemoryFileSystem& fileSystem, const char* path, const std::string& text, FilePermission mode = kFileWrite)
{
    FileAccessor file;
    uint64_t written = 0;
    const bool ok = file.OpenEntry(Entry(fileSystem, path), mode, 0) && file.Write(text.size(), text.data(), &written);
    return file.Close() && ok && written == text.size();
}

// The whole file's text, or "<unopened>".
std::string ReadText(MemoryFileSystem& fileSystem, const char* path)
{
    FileAccessor file;
    if (!file.OpenEntry(Entry(fileSystem, path), kFileRead, 0))
    {
        file.Close();
        return "<unopened>";
    }
    std::string text(size_t(file.GetFileLength()), '\0');
    uint64_t actual = 0;
    if (!text.empty())
    {
        EXPECT_TRUE(file.Read(text.size(), text.data(), &actual));
    }
    file.Close();
    return text.substr(0, size_t(actual));
}

std::vector<std::string> List(MemoryFileSystem& fileSystem, const char* path, bool recursive, uint32_t flags = 0, bool* ok = nullptr)
{
    EnumerationResult result;
    uint64_t total = 0;
    FileEntryData entry = Entry(fileSystem, path);
    const bool listed = fileSystem.Enumerate(entry, result, recursive, total, flags);
    if (ok != nullptr)
        *ok = listed;
    std::vector<std::string> paths;
    for (size_t i = 0; i < result.size(); ++i)
        paths.push_back(std::string(result[i].path) + (result[i].isDirectory ? "/" : ""));
    return paths;
}

void Release(MemoryFileData* data)
{
    data->Release();
}
} // namespace

TEST(MemoryFiles, Table)
{
    struct Case
    {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"a write at the third block leaves zeros before it",
            [] {
                MultiBlocksMemoryFileData* data = KESTU_NEW(MultiBlocksMemoryFileData, MemLabelIdentifier::File, MemLabelIdentifier::File);
                EXPECT_EQ(data->Write(16384, 10, "0123456789"), 10u);
                EXPECT_EQ(data->GetLength(), 16394u);
                const std::vector<uint8_t> bytes = ReadAll(*data);
                EXPECT_TRUE(AllZero(bytes, 0, 16384));
                EXPECT_EQ(std::string(bytes.begin() + 16384, bytes.end()), "0123456789");
                EXPECT_EQ(data->Read(16395, 4, nullptr), 0u);
                Release(data);
            }},
        {"borrowed memory never grows",
            [] {
                char memory[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
                SingleBlockMemoryFileData* data =
                    KESTU_NEW(SingleBlockMemoryFileData, MemLabelIdentifier::File, MemLabelIdentifier::File, memory, 8, false);
                EXPECT_EQ(data->Write(6, 5, "12345"), 2u);
                EXPECT_EQ(data->Write(8, 5, "12345"), 0u);
                EXPECT_EQ(data->GetLength(), 8u);
                EXPECT_EQ(std::string(memory, 8), "abcdef12");
                Release(data);
            }},
        {"owned single block grows to the end of a write, then doubles",
            [] {
                SingleBlockMemoryFileData* data =
                    KESTU_NEW(SingleBlockMemoryFileData, MemLabelIdentifier::File, MemLabelIdentifier::File, nullptr, 4, false);
                EXPECT_EQ(data->GetLength(), 0u);
                EXPECT_EQ(data->Write(6, 4, "wxyz"), 4u);
                EXPECT_EQ(data->GetCapacity(), 10u);
                const std::vector<uint8_t> bytes = ReadAll(*data);
                EXPECT_TRUE(AllZero(bytes, 0, 6));
                data->SetLength(12);
                EXPECT_EQ(data->GetCapacity(), 20u);
                EXPECT_TRUE(AllZero(ReadAll(*data), 10, 12));
                Release(data);
            }},
        {"shrinking clears what lies beyond the new length",
            [] {
                const std::vector<uint8_t> ones(20000, 0xAB);
                MemoryFileData* stores[] = {
                    KESTU_NEW(MultiBlocksMemoryFileData, MemLabelIdentifier::File, MemLabelIdentifier::File),
                    KESTU_NEW(SingleBlockMemoryFileData, MemLabelIdentifier::File, MemLabelIdentifier::File, nullptr, 0, false),
                };
                for (MemoryFileData* data : stores)
                {
                    data->Write(0, ones.size(), ones.data());
                    data->SetLength(100);
                    data->SetLength(20000);
                    const std::vector<uint8_t> bytes = ReadAll(*data);
                    EXPECT_EQ(bytes[99], 0xAB);
                    EXPECT_TRUE(AllZero(bytes, 100, bytes.size()));
                    Release(data);
                }
            }},
        {"locked views",
            [] {
                MultiBlocksMemoryFileData* data = KESTU_NEW(MultiBlocksMemoryFileData, MemLabelIdentifier::File, MemLabelIdentifier::File);
                void* view = &view;
                EXPECT_TRUE(data->Lock(view));
                EXPECT_EQ(view, nullptr);
                data->Unlock(view);
                data->SetLength(3); // never written: the view still holds three zeros
                ASSERT_TRUE(data->Lock(view));
                ASSERT_NE(view, nullptr);
                EXPECT_EQ(std::string(static_cast<char*>(view), 3), std::string(3, '\0'));
                data->Unlock(view);
                const std::vector<uint8_t> bytes(20000, 7);
                data->Write(0, bytes.size(), bytes.data());
                ASSERT_TRUE(data->Lock(view));
                EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(view), static_cast<uint8_t*>(view) + 20000), bytes);
                data->Unlock(view);
                Release(data);
            }},
        {"clones are copies",
            [] {
                MemoryFileData* stores[] = {
                    KESTU_NEW(MultiBlocksMemoryFileData, MemLabelIdentifier::File, MemLabelIdentifier::File),
                    KESTU_NEW(SingleBlockMemoryFileData, MemLabelIdentifier::File, MemLabelIdentifier::File, nullptr, 0, false),
                };
                for (MemoryFileData* data : stores)
                {
                    data->Write(9000, 3, "abc");
                    MemoryFileData* clone = data->Clone();
                    EXPECT_EQ(clone->GetRefCount(), 1);
                    data->Write(9000, 3, "xyz");
                    EXPECT_EQ(ReadAll(*clone).size(), 9003u);
                    EXPECT_EQ(ReadAll(*clone)[9000], 'a');
                    Release(clone);
                    Release(data);
                }
            }},
        {"open modes",
            [] {
                MemoryFile writer(MemLabelIdentifier::File, nullptr, kFileWrite);
                uint64_t count = 99;
                char buffer[4];
                EXPECT_TRUE(writer.Write(4, "data", &count));
                EXPECT_FALSE(writer.ReadAt(0, 4, buffer, &count));
                EXPECT_EQ(count, 0u);
                MemoryFile reader(MemLabelIdentifier::File, writer.GetData(), kFileRead);
                EXPECT_FALSE(reader.Write(1, "x", &count));
                EXPECT_FALSE(reader.SetLength(0));
                EXPECT_TRUE(reader.ReadAt(1, 4, buffer, &count));
                EXPECT_EQ(std::string(buffer, size_t(count)), "ata");
                EXPECT_EQ(reader.GetPosition(), 4u);
                // At the length a read gives nothing and succeeds; beyond it, it fails.
                EXPECT_TRUE(reader.ReadAt(4, 1, buffer, &count));
                EXPECT_FALSE(reader.ReadAt(5, 1, buffer, &count));
                EXPECT_TRUE(reader.Seek(4, kFileOriginBegin));
                EXPECT_FALSE(reader.Seek(5, kFileOriginBegin));
                EXPECT_TRUE(reader.Seek(1, kFileOriginEnd)); // counted back from the length
                EXPECT_EQ(reader.GetPosition(), 3u);
                EXPECT_FALSE(reader.Seek(-4, kFileOriginCurrent));
                EXPECT_FALSE(reader.Seek(0, FileOrigin(0)));
                EXPECT_TRUE(reader.Close());
                EXPECT_FALSE(reader.IsValid());
                EXPECT_EQ(reader.GetLength(), 0u);
            }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

TEST(MemoryFileSystem, KeysIgnoreCaseAndAWriterLocksOutReaders)
{
    MemoryFileSystem fileSystem(MemLabelIdentifier::File, "mem:/");
    FileAccessor writer;
    ASSERT_TRUE(writer.OpenEntry(Entry(fileSystem, "mem:/A/B.txt"), kFileWrite, 0));
    uint64_t written = 0;
    ASSERT_TRUE(writer.Write(5, "hello", &written));
    FileEntryData lower = Entry(fileSystem, "mem:/a/b.txt");
    EXPECT_TRUE(fileSystem.IsLocked(lower));
    EXPECT_EQ(ReadText(fileSystem, "mem:/a/b.txt"), "<unopened>");
    ASSERT_TRUE(writer.Close());
    EXPECT_FALSE(fileSystem.IsLocked(lower));
    EXPECT_EQ(ReadText(fileSystem, "mem:/a/b.txt"), "hello");
    EXPECT_EQ(fileSystem.GetLength(lower), 5u);
    // The entry keeps the letter case it was made with.
    EXPECT_EQ(List(fileSystem, "mem:/", true), std::vector<std::string>{"mem:/A/B.txt"});
    EXPECT_EQ(List(fileSystem, "", true), std::vector<std::string>{"A/B.txt"});

    // Parent folders are not made; the root is an entry.
    EXPECT_FALSE(fileSystem.IsDirectory(lower));
    basic_string parent;
    EXPECT_FALSE(fileSystem.GetParentPath("mem:/A/B.txt", parent));
    EXPECT_EQ(std::string(parent.c_str()), "mem:/A");
    EXPECT_TRUE(fileSystem.GetParentPath("mem:/x", parent));
    EXPECT_EQ(std::string(fileSystem.MakeKey("/data/mem:/Folder/File.TXT/").c_str()), "folder/file.txt");
    EXPECT_EQ(std::string(fileSystem.MakeKey("//Plain").c_str()), "plain");
    EXPECT_TRUE(fileSystem.HandlesPath("/data/mem:/x"));
    EXPECT_FALSE(fileSystem.HandlesPath("/data/x"));
    EXPECT_STREQ(fileSystem.GetFileName("a\\b\\c"), "c");
    EXPECT_STREQ(fileSystem.GetFileName("a/b\\c/d"), "d");

    // Append continues at the end; write truncates; a folder opens for reading as an empty file.
    EXPECT_TRUE(WriteText(fileSystem, "mem:/a/b.txt", " world", kFileAppend));
    EXPECT_EQ(ReadText(fileSystem, "mem:/A/b.TXT"), "hello world");
    EXPECT_TRUE(WriteText(fileSystem, "mem:/a/b.txt", "x"));
    EXPECT_EQ(ReadText(fileSystem, "mem:/a/b.txt"), "x");
    FileEntryData folder = Entry(fileSystem, "mem:/dir");
    EXPECT_TRUE(fileSystem.CreateAsDir(folder));
    EXPECT_EQ(folder.GetLastError(), kFileErrorNone);
    EXPECT_FALSE(fileSystem.CreateAsDir(folder));
    EXPECT_EQ(folder.GetLastError(), kFileErrorAlreadyExists);
    EXPECT_EQ(ReadText(fileSystem, "mem:/dir"), "");
    EXPECT_FALSE(WriteText(fileSystem, "mem:/dir", "no"));
    EXPECT_FALSE(fileSystem.Open(folder, FilePermission(4), 0));
    EXPECT_EQ(ReadText(fileSystem, "mem:/missing"), "<unopened>");
}

TEST(MemoryFileSystem, CopySharesBytesUntilTheTargetIsWritten)
{
    MemoryFileSystem fileSystem(MemLabelIdentifier::File, "mem:/");
    ASSERT_TRUE(WriteText(fileSystem, "mem:/x", "one"));
    FileEntryData x = Entry(fileSystem, "mem:/x");
    FileEntryData y = Entry(fileSystem, "mem:/y");
    ASSERT_TRUE(fileSystem.Copy(x, y));
    // Writing to the source shows in the target while it shares the bytes, and the source stays
    // writable after each writer closes.
    ASSERT_TRUE(WriteText(fileSystem, "mem:/x", "two"));
    EXPECT_EQ(ReadText(fileSystem, "mem:/y"), "two");
    ASSERT_TRUE(WriteText(fileSystem, "mem:/x", "three"));
    EXPECT_EQ(ReadText(fileSystem, "mem:/y"), "three");
    EXPECT_FALSE(fileSystem.IsLocked(x));
    // The first writing of the target takes a copy of its own.
    ASSERT_TRUE(WriteText(fileSystem, "mem:/y", "mine", kFileReadWrite));
    EXPECT_EQ(ReadText(fileSystem, "mem:/x"), "three");
    EXPECT_EQ(ReadText(fileSystem, "mem:/y"), "minee");
    ASSERT_TRUE(WriteText(fileSystem, "mem:/x", "four"));
    EXPECT_EQ(ReadText(fileSystem, "mem:/y"), "minee");

    // A source open for writing, or a folder, is not copied.
    FileAccessor writer;
    ASSERT_TRUE(writer.OpenEntry(x, kFileWrite, 0));
    EXPECT_FALSE(fileSystem.Copy(x, y));
    writer.Close();
    FileEntryData folder = Entry(fileSystem, "mem:/folder");
    ASSERT_TRUE(fileSystem.CreateAsDir(folder));
    EXPECT_FALSE(fileSystem.Copy(folder, y));
}

TEST(MemoryFileSystem, DeleteEnumerateAndMove)
{
    MemoryFileSystem fileSystem(MemLabelIdentifier::File, "mem:/");
    auto create = [&](const char* path, bool folder) {
        FileEntryData entry = Entry(fileSystem, path);
        return folder ? fileSystem.CreateAsDir(entry) : fileSystem.CreateAsFile(entry);
    };
    ASSERT_TRUE(create("mem:/a", true));
    ASSERT_TRUE(create("mem:/ab", false));
    ASSERT_TRUE(create("mem:/a.txt", false));
    EXPECT_FALSE(create("mem:/ab", false));

    // An empty folder goes; ab beside it stays.
    FileEntryData a = Entry(fileSystem, "mem:/a");
    EXPECT_TRUE(fileSystem.Delete(a, false));
    EXPECT_FALSE(fileSystem.Exists(a));
    EXPECT_EQ(List(fileSystem, "mem:/", false), (std::vector<std::string>{"mem:/a.txt", "mem:/ab"}));

    ASSERT_TRUE(create("mem:/a", true));
    ASSERT_TRUE(create("mem:/a/x", false));
    ASSERT_TRUE(create("mem:/a/sub", true));
    ASSERT_TRUE(create("mem:/a/sub/.hidden", false));
    ASSERT_TRUE(create("mem:/a/sub/old.TMP", false));
    struct ListCase
    {
        const char* path;
        bool recursive;
        uint32_t flags;
        bool ok;
        std::vector<std::string> expected;
    };
    const ListCase listCases[] = {
        {"mem:/a", false, 0, true, {"mem:/a/sub/", "mem:/a/x"}},
        {"a", true, 0, true, {"a/sub/", "a/sub/.hidden", "a/sub/old.TMP", "a/x"}},
        {"mem:/", false, 0, true, {"mem:/a/", "mem:/a.txt", "mem:/ab"}},
        {"mem:/a", true, kEnumerateSkipFolders, true, {"mem:/a/sub/.hidden", "mem:/a/sub/old.TMP", "mem:/a/x"}},
        {"mem:/a", true, kEnumerateSkipFiles, true, {"mem:/a/sub/"}},
        {"mem:/a", true, kEnumerateSkipSystemNames | kEnumerateSkipTemporaryFiles, true, {"mem:/a/sub/", "mem:/a/x"}},
        {"mem:/nothing", true, 0, false, {}},
    };
    for (const ListCase& c : listCases)
    {
        bool ok = !c.ok;
        EXPECT_EQ(List(fileSystem, c.path, c.recursive, c.flags, &ok), c.expected) << c.path << " flags " << c.flags;
        EXPECT_EQ(ok, c.ok) << c.path;
    }

    // Moving a folder takes everything below it; the target may not be a folder.
    ASSERT_TRUE(WriteText(fileSystem, "mem:/a/x", "payload"));
    FileEntryData moved = Entry(fileSystem, "mem:/b/c");
    FileEntryData folderTarget = Entry(fileSystem, "mem:/a/sub");
    EXPECT_FALSE(fileSystem.Move(a, folderTarget));
    EXPECT_FALSE(fileSystem.Move(a, a));
    ASSERT_TRUE(fileSystem.Move(a, moved));
    EXPECT_EQ(ReadText(fileSystem, "mem:/b/c/x"), "payload");
    EXPECT_EQ(List(fileSystem, "mem:/b/c", true).size(), 4u);
    EXPECT_FALSE(fileSystem.Exists(a));
    FileEntryData movedFile = Entry(fileSystem, "mem:/moved.txt");
    FileEntryData source = Entry(fileSystem, "mem:/b/c/x");
    ASSERT_TRUE(fileSystem.Move(source, movedFile));
    EXPECT_EQ(ReadText(fileSystem, "mem:/moved.txt"), "payload");

    // A folder with something in it goes only with the recursive flag, and takes it along.
    FileEntryData c = Entry(fileSystem, "mem:/b/c");
    EXPECT_FALSE(fileSystem.Delete(c, false));
    EXPECT_TRUE(fileSystem.Exists(c));
    EXPECT_TRUE(fileSystem.Delete(c, true));
    EXPECT_TRUE(List(fileSystem, "mem:/b/c", true).empty());
    FileEntryData root = Entry(fileSystem, "mem:/");
    EXPECT_FALSE(fileSystem.Delete(root, true));
    EXPECT_FALSE(fileSystem.DeleteRecursive(root));
}
