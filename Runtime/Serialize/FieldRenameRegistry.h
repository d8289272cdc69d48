// Former names of serialized fields. Data written before a field was renamed still carries
// the old name; readers that miss a field under its current name try the names registered for
// (type name, current field name), in byte-wise order.
#pragma once
#include "Runtime/Containers/DynamicArray.h"

class FieldRenameRegistry
{
public:
    // The former names of one field, sorted byte-wise.
    typedef dynamic_array<const char*> OldNames;

    // A registry that copies names owns copies (with its label) of every name it is given;
    // otherwise the names must outlive it (static text).
    explicit FieldRenameRegistry(bool copyNames, MemLabelId label = MemLabelIdentifier::Serialization);
    ~FieldRenameRegistry();
    FieldRenameRegistry(const FieldRenameRegistry&) = delete;
    FieldRenameRegistry& operator=(const FieldRenameRegistry&) = delete;

    // Field newName of typeName may be read from data stored under oldName.
    void Register(const char* typeName, const char* oldName, const char* newName);

    // The former names of (typeName, newName), or null; null for a null registry too.
    static const OldNames* Find(const FieldRenameRegistry* registry, const char* typeName, const char* newName);
    static bool Contains(const OldNames* names, const char* name);

private:
    struct Entry
    {
        const char* typeName;
        const char* newName;
        OldNames oldNames;
    };

    const char* KeepName(const char* name);
    void ReleaseName(const char* name);

    dynamic_array<Entry> m_Entries; // sorted by (type name, new name)
    MemLabelId m_Label;
    bool m_CopyNames;
};

// The engine's registry, filled while classes and script assemblies register at start-up and
// only read afterwards. It keeps copies of the names it is given.
FieldRenameRegistry& GetFieldRenameRegistry();
void RegisterFieldRename(const char* typeName, const char* oldName, const char* newName);
