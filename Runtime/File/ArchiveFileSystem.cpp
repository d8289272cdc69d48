#include "Runtime/File/ArchiveFileSystem.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/Utilities/PathNameUtility.h"

ArchiveFileSystem::ArchiveFileSystem(MemLabelId label, const char* root)
    : m_Label(label)
    , m_Root(root ? root : "", label)
{
    if (!m_Root.empty() && m_Root[m_Root.size() - 1] == '/')
        m_Root.resize(m_Root.size() - 1);
}

ArchiveFileSystem::~ArchiveFileSystem() {}

bool ArchiveFileSystem::MountArchive(const char*, const char*)
{
    // No archive reader is part of the engine yet: nothing can be mounted.
    return false;
}

bool ArchiveFileSystem::Open(FileEntryData&, FilePermission mode, uint32_t)
{
    // Read-only, and without mounted archives no path names a file here; the error code stays
    // as it is so that a chain goes on to the next handler.
    (void)mode;
    return false;
}

bool ArchiveFileSystem::HandlesPath(const char* path) const
{
    return path != nullptr && !m_Root.empty() && strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

basic_string ArchiveFileSystem::ToAbsolute(const char* path) const
{
    return AppendPathName(m_Root, path ? path : "");
}

bool ArchiveFileSystem::IsAbsolute(const char* path) const
{
    return HandlesPath(path);
}

ArchiveFileSystem* CreateArchiveFileSystem(MemLabelId label, const char* root)
{
    return KESTU_NEW(ArchiveFileSystem, label, label, root);
}
