// The handler that serves the files inside mounted archives as if they lay in a folder: the
// player data archive's files stand in for those of the data folder (the file system asks this
// handler first and the local one second). Everything is read-only.
//
// A path names an entry when, less the root (or the folder of a mounted archive) and one "/",
// it equals an entry key byte for byte: the archive's mount point followed by the node's path.
#pragma once
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/File/IFileForwardingHandler.h"
#include "Runtime/Threads/Mutex.h"

class ArchiveReadFile;
class ArchiveStorageReader;

class ArchiveFileSystem : public IFileForwardingHandler<FileSystemHandler>
{
public:
    ArchiveFileSystem(MemLabelId label, const char* root);
    ~ArchiveFileSystem() override;

    // Reads the archive at archivePath and serves its files under the root, their keys prefixed
    // with mountPoint when one is given (a later node of the same key replaces an earlier one).
    // False when the archive cannot be read (its reader logs why) or is mounted already.
    bool MountArchive(const char* archivePath, const char* mountPoint);

    const basic_string& GetRoot() const { return m_Root; }
    MemLabelId GetLabel() const { return m_Label; }

    // Open: only reading; a path that names no entry fails without an error code, so that a
    // chain goes on to the next handler. GetLength: the open file's length; for an entry that is
    // not open, the size of the node its path names.
    KESTU_FILE_HANDLER_PATH_OVERRIDES
    bool Close(FileEntryData& entry) override;

    const char* GetName() const override { return "Archive"; }
    bool GetParentPath(const char* path, basic_string& parent) const override;
    const char* GetFileName(const char* path) const override { return path; }
    bool IsDirectory(FileEntryData& entry) override;
    bool ExistsForWrite(FileEntryData& entry, uint32_t flag) override { return false; }
    // Where an entry's bytes lie in the archive's file, when they are stored as they are.
    bool GetFileLocation(FileEntryData& entry, basic_string& physicalPath, uint64_t& offset, uint64_t& size) override;
    bool Enumerate(FileEntryData& entry, EnumerationResult& result, bool recursive, uint64_t& totalSize, uint32_t flags) override;

protected:
    // Only entries this handler opened hold its files.
    IFile* GetOpenFile(FileEntryData& entry) const override;

private:
    struct Entry
    {
        basic_string key;
        ArchiveStorageReader* reader;
        uint64_t offset; // of the node, in the archive's stream
        uint64_t size;
        uint32_t flags;
    };
    struct MountedArchive
    {
        basic_string path;
        ArchiveStorageReader* reader; // one reference
    };

    // Adds a new reader's directory to the entries. Called under the mutex.
    void AddEntries(ArchiveStorageReader* reader);
    // The entry key of a path; absolute tells whether the path began with the root or a mounted
    // archive's folder. Called under the mutex.
    basic_string MakeKey(const char* path, bool* absolute) const;
    size_t LowerBound(const basic_string& key) const;
    const Entry* Find(const basic_string& key) const;
    const Entry* FindPath(const char* path) const;
    ArchiveReadFile* OpenFileOf(FileEntryData& entry) const;

    MemLabelId m_Label;
    basic_string m_Root; // without one trailing '/'
    dynamic_array<MountedArchive> m_Archives; // in mount order
    dynamic_array<Entry> m_Entries;           // by key, byte-wise
    mutable Mutex m_Mutex;
};
