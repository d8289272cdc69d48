// Shared by the GI thread tests: the process's threads by OS name.
#pragma once
#include <dirent.h>
#include <fstream>
#include <string>

namespace gitest
{
// Threads of this process whose OS name (15 bytes at most) is name; a joined thread is gone.
inline int CountThreadsNamed(const std::string& name)
{
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            ++count;
    }
    closedir(tasks);
    return count;
}
} // namespace gitest
