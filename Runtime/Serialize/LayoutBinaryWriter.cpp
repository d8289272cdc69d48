#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/PersistentManager.h"

LayoutBinaryWriter::LayoutBinaryWriter(uint32_t flags)
    : TransferBase(flags)
    , m_BuildTarget(-2)
    , m_BuildOption(0)
{
}

void LayoutBinaryWriter::TransferStringBody(basic_string& data)
{
    const int32_t length = int32_t(data.size());
    m_Cache.Write(length);
    if (length > 0)
        m_Cache.Write(data.data(), uint64_t(length));
    m_Cache.Align();
}

void LayoutBinaryWriter::TransferTypelessSize(const char*, int32_t& size, uint32_t)
{
    m_Cache.Write(size);
}

void LayoutBinaryWriter::TransferTypelessData(int32_t size, const void* buffer)
{
    if (size <= 0)
        return;
    if (buffer != nullptr)
        m_Cache.Write(buffer, uint64_t(size));
    else
    {
        const uint8_t zero = 0;
        for (int32_t i = 0; i < size; ++i)
            m_Cache.Write(zero);
    }
    m_Cache.Align();
}

void LayoutBinaryWriter::WriteReference(int32_t instanceID)
{
    int32_t fileID = instanceID;
    int64_t pathID = 0;
    if (NeedsInstanceIDRemapping())
    {
        SerializedObjectIdentifier identifier;
        InstanceIDToSerializedObjectIdentifier(instanceID, identifier);
        fileID = identifier.serializedFileIndex;
        pathID = identifier.localIdentifierInFile;
    }
    m_Cache.Write(fileID);
    m_Cache.Write(pathID);
}

void LayoutBinaryWriter::TransferObject(Object& object)
{
    object.VirtualRedirectTransfer(*this);
}
