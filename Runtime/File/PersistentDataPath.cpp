#include "Runtime/File/PersistentDataPath.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/SystemInfo.h"

basic_string GetPersistentDataPath()
{
    const basic_string documents = GetDocumentsDirectory();
    if (documents.empty())
        return basic_string(MemLabelIdentifier::String);
    basic_string candidate = AppendPathName(documents, basic_string_ref());
    if (IsDirectoryCreated(candidate.c_str()))
        return candidate;
    if (CreateDirectoryRecursive(candidate.c_str()))
        return candidate;
    return basic_string(MemLabelIdentifier::String);
}
