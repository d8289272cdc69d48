// Test and benchmark helper: a new folder under TMPDIR (else /tmp) named "<prefix>-XXXXXX",
// removed with everything in it, read-only entries included, when the helper goes. Path() is
// empty when the folder could not be made.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>

class TemporaryFolder
{
public:
    explicit TemporaryFolder(const char* prefix = "kestu")
    {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            m_Path = pattern;
    }
    ~TemporaryFolder()
    {
        if (!m_Path.empty())
            nftw(m_Path.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

private:
    static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
    {
        chmod(path, 0700);
        return remove(path);
    }

    std::string m_Path;
};
