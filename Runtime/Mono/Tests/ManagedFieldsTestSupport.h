// The script fields of one managed object as a value the shared layout helpers transfer, and a
// positional read of them with chosen reader flags.
#pragma once
#include <cstdint>
#include <vector>
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Mono/ManagedTransferPlan.h"
#include "Runtime/Scripting/ScriptingApi.h"

struct ManagedFields
{
    ScriptingObjectPtr object;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferManagedObjectFields(transfer, object, ScriptingObjectGetClass(object), nullptr);
    }
};

// The number of bytes the read consumed.
inline uint64_t ReadManagedFields(const std::vector<uint8_t>& bytes, ScriptingObjectPtr object, uint32_t flags = kNoTransferFlags)
{
    std::vector<uint8_t> copy(bytes);
    copy.push_back(0); // a block is never empty
    uint8_t* block = copy.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), copy.size());
    LayoutBinaryReader reader(flags);
    reader.BeginReading(cacher, 0, bytes.size());
    ManagedFields fields{object};
    fields.Transfer(reader);
    return reader.EndReading();
}

inline std::vector<uint8_t> WriteManagedFields(ScriptingObjectPtr object)
{
    ManagedFields fields{object};
    return startuptest::WriteLayout(fields);
}
