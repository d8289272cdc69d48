#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"

PathNamePersistentManager::PathNamePersistentManager(MemLabelId label)
    : PersistentManager(label)
{
}

PathNamePersistentManager::~PathNamePersistentManager()
{
}

int32_t PathNamePersistentManager::FindOrInsertPath(const FileIdentifier& identifier, int32_t options)
{
    return FindOrInsertPathLowercase(identifier.pathName.c_str(), (options & 1) != 0);
}

int32_t PathNamePersistentManager::FindOrInsertPathLowercase(const char* path, bool create)
{
    MutexLockScope lock(m_Mutex);
    basic_string key = ToLower(basic_string(path != nullptr ? path : "", MemLabelIdentifier::String));
    auto found = m_PathToIndex.find(key);
    if (found != m_PathToIndex.end())
        return found->second;
    if (!create)
        return -1;
    const int32_t index = int32_t(m_Paths.size());
    m_PathToIndex.emplace(std::move(key), index);
    m_Paths.push_back(basic_string(path != nullptr ? path : "", MemLabelIdentifier::String));
    AddStream();
    return index;
}

basic_string PathNamePersistentManager::GetPathNameAt(int32_t index)
{
    MutexLockScope lock(m_Mutex);
    if (index < 0 || size_t(index) >= m_Paths.size())
        return basic_string(MemLabelIdentifier::String);
    return m_Paths[size_t(index)];
}

FileIdentifier PathNamePersistentManager::GetFileIdentifierAt(int32_t index)
{
    FileIdentifier identifier;
    identifier.pathName = GetPathNameAt(index);
    return identifier;
}

size_t PathNamePersistentManager::GetPathCount()
{
    MutexLockScope lock(m_Mutex);
    return m_Paths.size();
}
