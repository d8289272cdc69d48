// Helpers shared by the file tests: whole-file helpers, console capture and a fresh global file
// system (with a temporary folder) per test.
#pragma once
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"

namespace filetest
{
using testfiles::ReadWholeFile;
using testfiles::WriteWholeFile;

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
        m_PreviousDirectory = GetCurrentDirectoryPath().c_str();
        DestroyFileSystem();
        CreateFileSystem();
        ASSERT_FALSE(m_Temp.Path().empty());
    }
    void TearDown() override
    {
        DestroyFileSystem();
        CreateFileSystem();
        FileSystem::SetCurrentDirectory(m_PreviousDirectory.c_str());
    }

    TemporaryFolder m_Temp;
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
