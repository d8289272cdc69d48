// The script fields of a managed object (a skin) moved through the serialized files' transfers,
// as a script host's object data reads and writes them (KestuTest.GuiHost::ReadFields and
// WriteFields): the C# tests lay the bytes out by hand.
#include <cstring>
#include <vector>
#include "Runtime/Mono/ManagedTransferPlan.h"
#include "Runtime/Mono/Tests/Harness/ManagedTestHost.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

namespace
{
// The fields part of the object's data, as the root of a transfer.
struct ScriptFields
{
    ScriptingObjectPtr object;
    ScriptingClassPtr klass;

    static const char* GetTypeString() { return "MonoBehaviour"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferManagedObjectFields(transfer, object, klass, nullptr);
    }
};

// The bytes read: their count, or -1 when the read ran past them.
template<class Reader>
int32_t ReadFrom(Reader& reader, std::vector<uint8_t>& buffer, uint64_t size, ScriptFields& fields)
{
    uint8_t* block = buffer.data();
    MemoryCacherReadBlocks cacher(&block, size, buffer.size());
    reader.BeginReading(cacher, 0, size);
    reader.Transfer(fields, "Base");
    const bool outOfBounds = reader.GetCachedReader().IsOutOfBounds();
    const uint64_t read = reader.EndReading();
    return outOfBounds ? -1 : int32_t(read);
}

// With byTypeTree, through the reader of stored type trees, the tree the object's class declares.
int32_t GuiHost_ReadFields(ScriptingObjectPtr target, ScriptingArrayPtr bytes, bool byTypeTree)
{
    if (target == nullptr)
        return -1;
    ScriptFields fields{target, ScriptingObjectGetClass(target)};
    const int64_t size = ScriptingArrayLength(bytes);
    std::vector<uint8_t> buffer(size_t(size) + 1, 0);
    if (size > 0)
        std::memcpy(buffer.data(), ScriptingArrayElementPtr(bytes, 0, 1), size_t(size));
    if (!byTypeTree)
    {
        LayoutBinaryReader reader;
        return ReadFrom(reader, buffer, uint64_t(size), fields);
    }
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    TypeTreeBuilder builder(tree);
    builder.Transfer(fields, "Base");
    TypeTreeBinaryReader reader(tree.Root());
    return ReadFrom(reader, buffer, uint64_t(size), fields);
}

ScriptingArrayPtr GuiHost_WriteFields(ScriptingObjectPtr target)
{
    ScriptFields fields{target, target != nullptr ? ScriptingObjectGetClass(target) : nullptr};
    BlockMemoryCacheWriter cache(MemLabelIdentifier::TempAlloc);
    LayoutBinaryWriter writer;
    writer.BeginWriting(cache);
    writer.Transfer(fields, "Base");
    writer.CompleteWriting();
    const uint64_t length = cache.GetFileLength();
    ScriptingArrayPtr array = ScriptingArrayNew(FindScriptingClass("mscorlib.dll", "System", "Byte"), 1, int64_t(length));
    for (uint64_t copied = 0; copied < length;)
    {
        const uint64_t block = copied / BlockMemoryCacheWriter::kBlockSize;
        const uint64_t chunk = length - copied < BlockMemoryCacheWriter::kBlockSize ? length - copied : BlockMemoryCacheWriter::kBlockSize;
        std::memcpy(ScriptingArrayElementPtr(array, int32_t(copied), 1), cache.GetBlocks()[block], size_t(chunk));
        copied += chunk;
    }
    return array;
}

void RegisterGuiFieldsHostCalls()
{
    ScriptingAddInternalCall("KestuTest.GuiHost::ReadFields", reinterpret_cast<const void*>(&GuiHost_ReadFields));
    ScriptingAddInternalCall("KestuTest.GuiHost::WriteFields", reinterpret_cast<const void*>(&GuiHost_WriteFields));
}

[[maybe_unused]] const bool s_GuiFieldsHostExtended = AddManagedTestHostExtension({&RegisterGuiFieldsHostCalls, nullptr});
}
