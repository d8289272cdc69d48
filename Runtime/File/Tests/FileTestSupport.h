// Helpers shared by the file tests: a temporary folder, whole-file helpers, console capture and
// a fresh global file system per test.
#pragma once
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Logging/LogSystem.h"

namespace filetest
{
inline int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    chmod(path, 0700);
    return remove(path);
}

// A folder under TMPDIR, removed with everything in it at the end.
class TemporaryDirectory
{
public:
    TemporaryDirectory()
    {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/kestu-file-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            m_Path = pattern;
    }
    ~TemporaryDirectory()
    {
        if (!m_Path.empty())
            nftw(m_Path.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

inline void WriteWholeFile(const std::string& path, const std::string& contents)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(contents.data(), 1, contents.size(), file);
    fclose(file);
}

inline std::string ReadWholeFile(const std::string& path)
{
    std::string contents;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return "<missing>";
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0)
        contents.append(buffer, count);
    fclose(file);
    return contents;
}

inline bool PathExists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// Collects console output while it lives.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        s_Text = &m_Text;
        SetConsoleHook(&Capture);
    }
    ~ConsoleCapture()
    {
        SetConsoleHook(nullptr);
        s_Text = nullptr;
    }
    const std::string& Text() const { return m_Text; }

private:
    static bool Capture(int, const char* format, va_list args)
    {
        char buffer[8192];
        vsnprintf(buffer, sizeof(buffer), format, args);
        if (s_Text != nullptr)
            s_Text->append(buffer);
        return false;
    }
    static inline std::string* s_Text = nullptr;
    std::string m_Text;
};

// Tests that mount handlers or install the player data archive get a file system of their own
// and leave a fresh one behind; the working directory is put back too.
class FreshFileSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousDirectory = GetWorkingDirectoryPath().c_str();
        DestroyFileSystem();
        CreateFileSystem();
        ASSERT_FALSE(m_Temp.Path().empty());
    }
    void TearDown() override
    {
        DestroyFileSystem();
        CreateFileSystem();
        SetWorkingDirectory(m_PreviousDirectory.c_str());
    }

    TemporaryDirectory m_Temp;
    std::string m_PreviousDirectory;
};

// A path of exactly length characters below base, with the folders it needs created (the last
// component is not).
inline std::string MakePathOfLength(const std::string& base, size_t length)
{
    std::string path = base;
    while (length - path.size() > 201)
    {
        const size_t component = std::min<size_t>(200, length - path.size() - 1 - 2);
        path += "/" + std::string(component, 'd');
        mkdir(path.c_str(), 0755);
    }
    path += "/" + std::string(length - path.size() - 1, 'f');
    return path;
}
}
