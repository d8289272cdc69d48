#include "Runtime/File/LocalFileSystemPosix.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/PathNameUtility.h"

int32_t FileErrorFromErrno(int error)
{
    switch (error)
    {
        case 0: return kFileErrorNone;
        case ENOENT: return kFileErrorNotFound;
        case EEXIST: return kFileErrorAlreadyExists;
        case EPERM:
        case EACCES: return kFileErrorAccessDenied;
        case EXDEV: return kFileErrorAcrossDevices;
        default: return kFileErrorOther;
    }
}

namespace
{
const MemLabelId kHandleLabel = MemLabelIdentifier::File;

// Repeats a system call while it is interrupted.
template<typename Call>
auto RetryOnInterrupt(Call call) -> decltype(call())
{
    decltype(call()) result;
    do
    {
        result = call();
    }
    while (result == -1 && errno == EINTR);
    return result;
}

int* HandleOf(const FileEntryData& entry)
{
    return static_cast<int*>(entry.GetHandle());
}

int DescriptorOf(const FileEntryData& entry)
{
    const int* handle = HandleOf(entry);
    return handle ? *handle : -1;
}

// A cut path may name another file than the caller meant: nothing that changes the file system
// acts on it.
bool RefuseTruncatedPath(FileEntryData& entry)
{
    if (!entry.IsPathTruncated())
        return false;
    entry.SetLastError(kFileErrorOther);
    return true;
}

bool StatPath(const char* path, struct stat& status)
{
    return RetryOnInterrupt([&] { return stat(path, &status); }) == 0;
}

bool LstatPath(const char* path, struct stat& status)
{
    return RetryOnInterrupt([&] { return lstat(path, &status); }) == 0;
}

DateTime DateFromSeconds(int64_t seconds)
{
    DateTime date;
    DateTime::FromUnixSeconds(seconds, date);
    return date;
}

// The executable's folder: where the application's files are on a plain POSIX system.
const char* ProcessApplicationFolder()
{
    static char s_Folder[PATH_MAX];
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        char buffer[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        if (length <= 0)
            return;
        buffer[length] = '\0';
        char* slash = strrchr(buffer, '/');
        if (slash == nullptr)
            return;
        *(slash == buffer ? slash + 1 : slash) = '\0';
        memcpy(s_Folder, buffer, strlen(buffer) + 1);
    });
    return s_Folder;
}
}

LocalFileSystemPosix::LocalFileSystemPosix()
    : m_HomeFolder(MemLabelIdentifier::String)
    , m_HomeFolderKnown(false)
{
}

LocalFileSystemPosix::~LocalFileSystemPosix() {}

// ---- per-file operations ----

bool LocalFileSystemPosix::Open(FileEntryData& entry, FilePermission mode, uint32_t)
{
    // Reopening an entry of ours: the old descriptor goes first.
    if (entry.GetHandle() != nullptr && entry.GetOperatingHandler() == this)
        Close(entry);
    entry.SetHandlers(this, this);
    if (mode != kFileRead && RefuseTruncatedPath(entry))
        return false;

    const char* path = entry.GetPath();
    int openFlags;
    switch (mode)
    {
        case kFileWrite: openFlags = O_WRONLY | O_CREAT | O_TRUNC; break;
        case kFileReadWrite: openFlags = O_RDWR; break;
        case kFileAppend: openFlags = O_WRONLY | O_CREAT | O_APPEND; break;
        default: openFlags = O_RDONLY; break;
    }
    openFlags |= O_CLOEXEC;
    int fd = RetryOnInterrupt([&] { return open(path, openFlags, 0666); });
    if (fd == -1 && mode == kFileReadWrite)
        fd = RetryOnInterrupt([&] { return open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
    const int error = fd == -1 ? errno : 0;
    if (fd != -1 && mode == kFileAppend)
        RetryOnInterrupt([&] { return lseek(fd, 0, SEEK_END); });

    // The block exists even when the open failed (descriptor -1); closing frees it.
    int* handle = static_cast<int*>(KESTU_MALLOC(kHandleLabel, sizeof(int)));
    *handle = fd;
    entry.SetHandle(handle);
    entry.SetLastError(FileErrorFromErrno(error));
    return error == 0;
}

bool LocalFileSystemPosix::ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* actual)
{
    if (position > uint64_t(INT64_MAX) || !Seek(entry, int64_t(position), kFileOriginBegin))
    {
        if (actual)
            *actual = 0;
        return false;
    }
    return Read(entry, size, buffer, actual);
}

bool LocalFileSystemPosix::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* actual)
{
    if (actual)
        *actual = 0;
    const int fd = DescriptorOf(entry);
    if (fd == -1)
        return false;
    const size_t request = size > uint64_t(SSIZE_MAX) ? size_t(SSIZE_MAX) : size_t(size);
    const ssize_t count = RetryOnInterrupt([&] { return read(fd, buffer, request); });
    if (count > 0)
    {
        if (actual)
            *actual = uint64_t(count);
        return true;
    }
    // End of file (errno untouched, usually 0) or an error.
    entry.SetLastError(count == 0 ? kFileErrorNone : FileErrorFromErrno(errno));
    return false;
}

bool LocalFileSystemPosix::WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t* written)
{
    if (position > uint64_t(INT64_MAX) || !Seek(entry, int64_t(position), kFileOriginBegin))
    {
        if (written)
            *written = 0;
        return false;
    }
    return Write(entry, size, data, written);
}

bool LocalFileSystemPosix::Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* written)
{
    if (written)
        *written = 0;
    if (entry.GetHandle() == nullptr)
        return false;
    const int fd = DescriptorOf(entry);
    // A short write (a full disk, a signal) is continued until all is written or it fails.
    const char* bytes = static_cast<const char*>(data);
    uint64_t total = 0;
    while (total < size)
    {
        const uint64_t remaining = size - total;
        const size_t request = remaining > uint64_t(SSIZE_MAX) ? size_t(SSIZE_MAX) : size_t(remaining);
        const ssize_t count = RetryOnInterrupt([&] { return write(fd, bytes + total, request); });
        if (count < 0)
        {
            entry.SetLastError(FileErrorFromErrno(errno));
            return false;
        }
        if (count == 0)
            break;
        total += uint64_t(count);
        if (written)
            *written = total;
    }
    return true;
}

bool LocalFileSystemPosix::Close(FileEntryData& entry)
{
    int* handle = HandleOf(entry);
    if (handle == nullptr)
        return true;
    const int fd = *handle;
    KESTU_FREE(kHandleLabel, handle);
    entry.SetHandle(nullptr);
    if (fd == -1)
        return true;
    entry.SetLastError(kFileErrorNone);
    // Not repeated on EINTR: the descriptor is released either way, and a second close could
    // close a descriptor another thread has just been given.
    if (close(fd) != 0 && errno != EINTR)
        entry.SetLastError(FileErrorFromErrno(errno));
    return entry.GetLastError() == kFileErrorNone;
}

bool LocalFileSystemPosix::Seek(FileEntryData& entry, int64_t offset, FileOrigin origin)
{
    if (entry.GetHandle() == nullptr)
        return false;
    const int fd = DescriptorOf(entry);
    int whence;
    switch (origin)
    {
        case kFileOriginCurrent: whence = SEEK_CUR; break;
        case kFileOriginEnd: whence = SEEK_END; break;
        default: whence = SEEK_SET; break;
    }
    const off_t position = RetryOnInterrupt([&] { return lseek(fd, off_t(offset), whence); });
    return position >= 0;
}

int64_t LocalFileSystemPosix::GetPosition(FileEntryData& entry)
{
    const int fd = DescriptorOf(entry);
    if (fd == -1)
        return 0;
    const off_t position = RetryOnInterrupt([&] { return lseek(fd, 0, SEEK_CUR); });
    return position < 0 ? -1 : int64_t(position);
}

bool LocalFileSystemPosix::SetLength(FileEntryData& entry, uint64_t length)
{
    if (RefuseTruncatedPath(entry) || length > uint64_t(INT64_MAX))
        return false;
    return RetryOnInterrupt([&] { return truncate(entry.GetPath(), off_t(length)); }) == 0;
}

uint64_t LocalFileSystemPosix::GetLength(FileEntryData& entry)
{
    struct stat status;
    return StatPath(entry.GetPath(), status) ? uint64_t(status.st_size) : 0;
}

// ---- path operations ----

const basic_string& LocalFileSystemPosix::GetHomeFolder() const
{
    if (!m_HomeFolderKnown)
    {
        if (const char* home = getenv("HOME"))
        {
            m_HomeFolder.assign(home);
        }
        else
        {
            struct passwd entry;
            struct passwd* found = nullptr;
            char buffer[4096];
            if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr && found->pw_dir != nullptr)
                m_HomeFolder.assign(found->pw_dir);
        }
        m_HomeFolderKnown = true;
    }
    return m_HomeFolder;
}

// The local files serve every path no mounted handler claims.
bool LocalFileSystemPosix::HandlesPath(const char*) const
{
    return true;
}

basic_string LocalFileSystemPosix::ToAbsolute(const char* path) const
{
    if (path == nullptr)
        return basic_string();
    if (IsAbsolute(path))
        return basic_string(path);
    if (path[0] == '~')
    {
        basic_string result(GetHomeFolder(), MemLabelIdentifier::String);
        result.append(path + 1);
        return result;
    }
    return AppendPathName(GetCurrentDirectoryPath(), path);
}

bool LocalFileSystemPosix::IsAbsolute(const char* path) const
{
    return path != nullptr && path[0] == '/';
}

bool LocalFileSystemPosix::GetParentPath(const char* path, basic_string& parent) const
{
    basic_string copy(path ? path : "", MemLabelIdentifier::String);
    ConvertToForwardSlashes(copy);
    size_t length = copy.size();
    while (length > 0 && copy[length - 1] == '/')
        --length;
    size_t slash = basic_string::npos;
    for (size_t i = length; i-- > 0;)
    {
        if (copy[i] == '/')
        {
            slash = i;
            break;
        }
    }
    if (slash == basic_string::npos)
        return false;
    parent.assign(copy.data(), slash);
    return true;
}

const char* LocalFileSystemPosix::GetFileName(const char* path) const
{
    return FindFileNameInPath(path);
}

bool LocalFileSystemPosix::IsDirectory(FileEntryData& entry)
{
    struct stat status;
    return StatPath(entry.GetPath(), status) && S_ISDIR(status.st_mode);
}

// Local files keep no entry flags: none is set, and setting them succeeds without effect.
bool LocalFileSystemPosix::IsFlagSet(FileEntryData&)
{
    return false;
}

bool LocalFileSystemPosix::IsSymLink(FileEntryData& entry)
{
    struct stat status;
    return LstatPath(entry.GetPath(), status) && S_ISLNK(status.st_mode);
}

bool LocalFileSystemPosix::IsReadOnly(FileEntryData& entry)
{
    struct stat status;
    return LstatPath(entry.GetPath(), status) && (status.st_mode & S_IWUSR) == 0;
}

DateTime LocalFileSystemPosix::GetLastModificationDate(FileEntryData& entry)
{
    struct stat status;
    if (!StatPath(entry.GetPath(), status))
        return DateTime();
    return DateFromSeconds(int64_t(status.st_mtime));
}

bool LocalFileSystemPosix::IsLocked(FileEntryData& entry)
{
    const char* path = entry.GetPath();
    if (IsDirectory(entry) && Exists(entry))
    {
        // Full paths: the listed paths are handed on unchanged, so they must not depend on the
        // engine's current directory. A folder that cannot be listed counts as locked.
        std::set<basic_string> contents;
        bool listingFailed = false;
        GetFolderContentsAtPath(path, 0, contents, kFolderContentsFullPath, nullptr, &listingFailed);
        if (listingFailed)
            return true;
        for (const basic_string& child : contents)
        {
            if (IsFileLockedAtPath(child.c_str()))
                return true;
        }
        return false;
    }
    if (!Exists(entry))
        return false;
    const int fd = RetryOnInterrupt([&] { return open(path, O_RDONLY | O_CLOEXEC); });
    if (fd == -1)
        return true;
    const bool granted = RetryOnInterrupt([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0;
    RetryOnInterrupt([&] { return flock(fd, LOCK_UN); });
    close(fd);
    return !granted;
}

bool LocalFileSystemPosix::SetFlags(FileEntryData&, uint32_t, uint32_t)
{
    return true;
}

bool LocalFileSystemPosix::CreateAsFile(FileEntryData& entry)
{
    if (Exists(entry) || RefuseTruncatedPath(entry))
        return false;
    const int fd = RetryOnInterrupt([&] { return open(entry.GetPath(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd == -1)
    {
        entry.SetLastError(FileErrorFromErrno(errno));
        return false;
    }
    close(fd);
    return true;
}

bool LocalFileSystemPosix::CreateAsDir(FileEntryData& entry)
{
    if (RefuseTruncatedPath(entry))
        return false;
    const int result = RetryOnInterrupt([&] { return mkdir(entry.GetPath(), 0755); });
    entry.SetLastError(FileErrorFromErrno(result == 0 ? 0 : errno));
    return result == 0;
}

bool LocalFileSystemPosix::Delete(FileEntryData& entry, bool recursive)
{
    if (RefuseTruncatedPath(entry))
        return false;
    const char* path = entry.GetPath();
    if (IsDirectory(entry))
    {
        const bool isLink = IsSymLink(entry);
        if (recursive && !isLink)
        {
            EnumerationResult children(MemLabelIdentifier::File);
            uint64_t totalSize = 0;
            Enumerate(entry, children, false, totalSize, 0);
            for (size_t i = 0; i < children.size(); ++i)
            {
                // Each child goes to the handler that serves it.
                FileEntryData child(children[i].path);
                child.Delete(true);
            }
        }
        if (!isLink)
        {
            const int result = RetryOnInterrupt([&] { return rmdir(path); });
            entry.SetLastError(FileErrorFromErrno(result == 0 ? 0 : errno));
            return result == 0;
        }
    }
    // A file, or a link (to a folder too): only the link goes.
    const int result = RetryOnInterrupt([&] { return unlink(path); });
    entry.SetLastError(FileErrorFromErrno(result == 0 ? 0 : errno));
    return result == 0;
}

bool LocalFileSystemPosix::GetRealPath(FileEntryData& entry, FileEntryData& real)
{
    // A buffer of the system's path limit: a smaller one could be overrun.
    char resolved[PATH_MAX];
    if (realpath(entry.GetPath(), resolved) == nullptr)
        return false;
    if (strlen(resolved) >= kMaxPathLength)
        return false;
    real.SetPath(resolved);
    return true;
}

bool LocalFileSystemPosix::Lock(FileEntryData& entry, FileLockOperation operation)
{
    if (operation == kFileLockUnlock)
    {
        if (entry.GetHandle() == nullptr)
            return false;
        const int fd = DescriptorOf(entry);
        if (RetryOnInterrupt([&] { return flock(fd, LOCK_UN); }) != 0)
            return false;
        return Close(entry);
    }
    if (entry.GetHandle() == nullptr && !Open(entry, kFileReadWrite, 1))
    {
        // The failed open's block goes too; the error stays.
        const int32_t error = entry.GetLastError();
        Close(entry);
        entry.SetLastError(error);
        return false;
    }
    const int fd = DescriptorOf(entry);
    if (RetryOnInterrupt([&] { return flock(fd, int(operation) | LOCK_NB); }) == 0)
        return true;
    const int32_t error = FileErrorFromErrno(errno);
    Close(entry);
    entry.SetLastError(error);
    return false;
}

bool LocalFileSystemPosix::SetReadOnly(FileEntryData& entry, bool readOnly)
{
    if (RefuseTruncatedPath(entry))
        return false;
    struct stat status;
    if (!LstatPath(entry.GetPath(), status))
        return false;
    mode_t mode = status.st_mode & 07777;
    mode = readOnly ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    return RetryOnInterrupt([&] { return chmod(entry.GetPath(), mode); }) == 0;
}

namespace
{
bool CopyPermissions(FileEntryData& from, FileEntryData& to)
{
    struct stat status;
    if (!StatPath(from.GetPath(), status))
    {
        from.SetLastError(FileErrorFromErrno(errno));
        return false;
    }
    if (RetryOnInterrupt([&] { return chmod(to.GetPath(), status.st_mode & 07777); }) != 0)
    {
        to.SetLastError(FileErrorFromErrno(errno));
        return false;
    }
    return true;
}
}

bool LocalFileSystemPosix::Copy(FileEntryData& from, FileEntryData& to)
{
    FileAccessor source;
    FileAccessor destination;
    if (!source.OpenEntry(from, kFileRead, 0))
    {
        from.SetLastError(source.GetEntry().GetLastError());
        return false;
    }
    if (!destination.OpenEntry(to, kFileWrite, 0))
    {
        to.SetLastError(destination.GetEntry().GetLastError());
        return false;
    }
    const uint64_t length = source.GetFileLength();
    if (length == 0)
        return CopyPermissions(from, to);

    const size_t bufferSize = length < 65536 ? size_t(length) : size_t(65536);
    void* buffer = KESTU_MALLOC(MemLabelIdentifier::TempAlloc, bufferSize);
    uint64_t copied = 0;
    bool result;
    for (;;)
    {
        // At or past the length: a file that grew while it was copied stops at its old length.
        if (copied >= length)
        {
            result = true;
            break;
        }
        uint64_t read = 0;
        if (!source.Read(bufferSize, buffer, &read))
        {
            result = false;
            break;
        }
        uint64_t written = 0;
        if (!destination.Write(read, buffer, &written))
        {
            result = false;
            break;
        }
        copied += written;
    }
    KESTU_FREE(MemLabelIdentifier::TempAlloc, buffer);
    return result && CopyPermissions(from, to);
}

bool LocalFileSystemPosix::Move(FileEntryData& from, FileEntryData& to)
{
    if (to.IsPathTruncated())
    {
        from.SetLastError(kFileErrorOther);
        return false;
    }
    if (RefuseTruncatedPath(from))
        return false;
    const basic_string source = ToAbsolute(from.GetPath());
    const basic_string destination = ToAbsolute(to.GetPath());
    const int result = RetryOnInterrupt([&] { return rename(source.c_str(), destination.c_str()); });
    from.SetLastError(FileErrorFromErrno(result == 0 ? 0 : errno));
    return result == 0;
}

bool LocalFileSystemPosix::ExistsForWrite(FileEntryData& entry, uint32_t flag)
{
    return (flag & 1) == 0 && Exists(entry);
}

bool LocalFileSystemPosix::GetFileLocation(FileEntryData& entry, basic_string& physicalPath, uint64_t& offset, uint64_t& size)
{
    if (!Exists(entry))
        return false;
    physicalPath.assign(entry.GetPath());
    offset = 0;
    FileSystemHandler* owner = entry.GetOwner();
    size = owner ? owner->GetLength(entry) : GetLength(entry);
    return true;
}

bool LocalFileSystemPosix::Enumerate(FileEntryData& entry, EnumerationResult& result, bool recursive, uint64_t& totalSize, uint32_t flags)
{
    const char* folder = entry.GetPath();
    DIR* directory = opendir(folder);
    if (directory == nullptr)
    {
        entry.SetLastError(FileErrorFromErrno(errno));
        return false;
    }
    basic_string base(folder, MemLabelIdentifier::TempAlloc);
    if (base.empty() || base[base.size() - 1] != '/')
        base.push_back('/');

    bool ok = true;
    char fullPath[kMaxPathLength];
    while (dirent* item = readdir(directory))
    {
        const char* name = item->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        const size_t nameLength = strnlen(name, 1024);
        // A path an entry cannot hold is not listed: it could not be addressed unchanged.
        if (base.size() + nameLength >= kMaxPathLength)
            continue;
        memcpy(fullPath, base.data(), base.size());
        memcpy(fullPath + base.size(), name, nameLength);
        fullPath[base.size() + nameLength] = '\0';

        struct stat status;
        const bool haveStatus = StatPath(fullPath, status);
        const bool isDirectory = haveStatus && S_ISDIR(status.st_mode);
        bool isSymLink = item->d_type == DT_LNK;
        if (item->d_type == DT_UNKNOWN)
        {
            struct stat linkStatus;
            isSymLink = LstatPath(fullPath, linkStatus) && S_ISLNK(linkStatus.st_mode);
        }
        const bool isHidden = name[0] == '.';
        if (ShouldSkipEnumeratedEntry(name, isDirectory, isHidden, flags))
            continue;

        // Linked folders are listed but not entered: a link cycle would never end.
        const bool enter = recursive && isDirectory && !isSymLink;
        if (flags & kEnumerateSizeOnly)
        {
            if (!isDirectory && haveStatus)
                totalSize += uint64_t(status.st_size);
        }
        else
        {
            FileEnumerationRecord& record = result.push_back();
            memcpy(record.path, fullPath, base.size() + nameLength + 1);
            record.modificationDate = haveStatus ? DateFromSeconds(int64_t(status.st_mtime)) : DateTime();
            record.isDirectory = isDirectory;
            record.isSymLink = isSymLink;
            record.isHidden = isHidden;
        }
        if (enter)
        {
            FileEntryData child;
            child.SetPath(fullPath);
            if (!Enumerate(child, result, true, totalSize, flags))
            {
                ok = false;
                break;
            }
        }
    }
    closedir(directory);
    return ok;
}

bool LocalFileSystemPosix::Touch(FileEntryData& entry)
{
    if (RefuseTruncatedPath(entry))
        return false;
    return RetryOnInterrupt([&] { return utimes(entry.GetPath(), nullptr); }) == 0;
}

bool LocalFileSystemPosix::Exists(FileEntryData& entry)
{
    return access(entry.GetPath(), F_OK) == 0;
}

basic_string LocalFileSystemPosix::GetLocalPath(const char* path) const
{
    return basic_string(path ? path : "");
}

// ---- folders ----

basic_string LocalFileSystemPosix::GetApplicationFolder()
{
    return basic_string(ProcessApplicationFolder());
}

basic_string LocalFileSystemPosix::GetContentsFolder()
{
    return DeleteLastPathNameComponent(GetApplicationFolder());
}

basic_string LocalFileSystemPosix::GetManagedFolder()
{
    return AppendPathName(GetDataFolder(), "Managed");
}

basic_string LocalFileSystemPosix::GetDataFolder()
{
    return AppendPathName(GetContentsFolder(), "Data");
}

basic_string LocalFileSystemPosix::GetPlayerFolder()
{
    return GetApplicationFolder();
}

basic_string LocalFileSystemPosix::GetCachesFolder()
{
    const basic_string library = GetLibraryFolder();
    basic_string caches = AppendPathName(library, "Caches");
    if (!library.empty())
        CreateDirectory(caches.c_str());
    return caches;
}

basic_string LocalFileSystemPosix::GetLibraryFolder()
{
    return GetUserConfigFolder();
}

basic_string LocalFileSystemPosix::GetUserConfigFolder()
{
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return basic_string();
    basic_string folder = AppendPathName(home, ".config/kestu3d");
    struct stat status;
    if (!(StatPath(folder.c_str(), status) && S_ISDIR(status.st_mode)))
    {
        PrintConsole("Creating user config folder: %s\n", folder.c_str());
        // The parent may be missing on a fresh account.
        const basic_string parent = AppendPathName(home, ".config");
        RetryOnInterrupt([&] { return mkdir(parent.c_str(), 0700); });
        RetryOnInterrupt([&] { return mkdir(folder.c_str(), 0700); });
    }
    return folder;
}

basic_string LocalFileSystemPosix::GetExtraFolder()
{
    return basic_string();
}

basic_string LocalFileSystemPosix::GetLastErrorText()
{
    return basic_string();
}

bool LocalFileSystemPosix::GetAvailableDiskSpace(const char* path, uint64_t& bytes)
{
    struct statvfs info;
    if (RetryOnInterrupt([&] { return statvfs(path, &info); }) != 0)
    {
        const int error = errno;
        PrintConsole("statvfs failed with errno=%d; path was %s\n", error, path);
        return false;
    }
    bytes = uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
    return true;
}
