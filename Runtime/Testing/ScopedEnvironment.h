// Sets an environment variable for the scope (or removes it, for a null value) and puts the old
// value back.
#pragma once
#include <cstdlib>
#include <string>

class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : m_Name(name)
    {
        const char* old = getenv(name);
        m_HadValue = old != nullptr;
        if (m_HadValue)
            m_Old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_HadValue)
            setenv(m_Name, m_Old.c_str(), 1);
        else
            unsetenv(m_Name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_Name;
    std::string m_Old;
    bool m_HadValue;
};
