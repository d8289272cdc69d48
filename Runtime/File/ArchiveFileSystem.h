// The handler over mounted archives, rooted at a folder (the data folder for the player data
// archive). This is the part the file system relies on: its claim on the folder, read-only
// opening and mounting. The archive reader that fills it with the archives' directories is not
// part of the engine yet, so mounting an archive fails until it is.
#pragma once
#include "Runtime/File/FileSystemHandler.h"

class ArchiveFileSystem : public FileSystemHandler
{
public:
    ArchiveFileSystem(MemLabelId label, const char* root);
    ~ArchiveFileSystem() override;

    // Reads the archive at archivePath and serves its files under the root (prefixed with
    // mountPoint when one is given). False when the archive cannot be read.
    virtual bool MountArchive(const char* archivePath, const char* mountPoint);

    const basic_string& GetRoot() const { return m_Root; }
    MemLabelId GetLabel() const { return m_Label; }

    // Opening is read-only and finds only files of mounted archives.
    bool Open(FileEntryData& entry, FilePermission mode, uint32_t flags) override;
    bool HandlesPath(const char* path) const override;
    basic_string ToAbsolute(const char* path) const override;
    bool IsAbsolute(const char* path) const override;
    const char* GetName() const override { return "Archive"; }
    const char* GetFileName(const char* path) const override { return path; }

private:
    MemLabelId m_Label;
    basic_string m_Root;
};

// The engine's archive handler (the file system's default factory).
ArchiveFileSystem* CreateArchiveFileSystem(MemLabelId label, const char* root);
