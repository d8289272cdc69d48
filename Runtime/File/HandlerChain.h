// Several handlers serving one namespace, asked newest first: the player data archive is looked
// up before the local files of the data folder.
#pragma once
#include <vector>
#include "Runtime/File/FileSystemHandler.h"

class HandlerChain : public FileSystemHandler
{
public:
    HandlerChain() {}
    // The chain does not own its handlers.
    void AddHandler(FileSystemHandler* handler) { m_Handlers.push_back(handler); }
    size_t GetHandlerCount() const { return m_Handlers.size(); }

    bool Open(FileEntryData& entry, FilePermission mode, uint32_t flags) override;
    uint64_t GetLength(FileEntryData& entry) override;

    bool HandlesPath(const char* path) const override;
    basic_string ToAbsolute(const char* path) const override;
    bool IsAbsolute(const char* path) const override;
    void BindEntry(FileEntryData& entry) override;
    void ReleaseEntry(FileEntryData& entry) override;
    const char* GetName() const override { return "Chain"; }
    bool GetParentPath(const char* path, basic_string& parent) const override;
    const char* GetFileName(const char* path) const override;
    bool IsDirectory(FileEntryData& entry) override;
    bool IsFlagSet(FileEntryData& entry) override;
    bool IsSymLink(FileEntryData& entry) override;
    DateTime GetLastModificationDate(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool GetFlags(FileEntryData& entry, uint32_t& flags) override;
    bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t flags) override;
    bool CreateAsFile(FileEntryData& entry) override;
    bool CreateAsDir(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool GetRealPath(FileEntryData& entry, FileEntryData& real) override;
    bool Lock(FileEntryData& entry, FileLockOperation operation) override;
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    bool Move(FileEntryData& from, FileEntryData& to) override;
    FileExtraInfo GetExtraInfo(FileEntryData& entry) override;
    bool ExistsForWrite(FileEntryData& entry, uint32_t flag) override;
    bool GetFileLocation(FileEntryData& entry, basic_string& physicalPath, uint64_t& offset, uint64_t& size) override;
    bool Enumerate(FileEntryData& entry, EnumerationResult& result, bool recursive, uint64_t& totalSize, uint32_t flags) override;
    bool Touch(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;

private:
    // The newest handler for which the path exists, or null.
    FileSystemHandler* FirstExisting(FileEntryData& entry);

    std::vector<FileSystemHandler*> m_Handlers;
};
