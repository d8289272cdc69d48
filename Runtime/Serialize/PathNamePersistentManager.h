// The engine's persistent manager: file indices come from a table of path names. Keys ignore
// the case of ASCII letters; each path keeps the spelling it was first registered with. Indices
// are dense from 0 and never removed.
#pragma once
#include <map>
#include <vector>
#include "Runtime/Serialize/PersistentManager.h"

class PathNamePersistentManager : public PersistentManager
{
public:
    explicit PathNamePersistentManager(MemLabelId label = MemLabelIdentifier::Manager);
    ~PathNamePersistentManager() override;

    // Bit 0 of options: create.
    int32_t FindOrInsertPath(const FileIdentifier& identifier, int32_t options) override;
    // -1 for an unknown path unless create is set.
    int32_t FindOrInsertPathLowercase(const char* path, bool create) override;
    basic_string GetPathNameAt(int32_t index) override;
    FileIdentifier GetFileIdentifierAt(int32_t index) override;

    size_t GetPathCount();

private:
    std::map<basic_string, int32_t> m_PathToIndex;
    std::vector<basic_string> m_Paths;
};
