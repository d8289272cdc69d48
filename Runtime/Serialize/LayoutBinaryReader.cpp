#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/PersistentManager.h"

LayoutBinaryReader::LayoutBinaryReader(uint32_t flags)
    : TransferBase(flags)
{
}

bool LayoutBinaryReader::CheckCount(int32_t count, uint64_t minSize)
{
    if (m_Cache.IsOutOfBounds())
        return false;
    const uint64_t position = m_Cache.GetAbsolutePosition();
    // A negative count claims more than any range holds; the stream reports it as out of bounds.
    const uint64_t needed = count < 0 ? ~uint64_t(0) : uint64_t(count) * minSize;
    m_Cache.CheckBounds(position, needed);
    return !m_Cache.IsOutOfBounds();
}

void LayoutBinaryReader::TransferStringBody(basic_string& data)
{
    int32_t length = 0;
    m_Cache.Read(length);
    if (!CheckCount(length, 1))
        length = 0;
    data.resize(size_t(length));
    if (length > 0)
        m_Cache.Read(data.begin(), uint64_t(length));
    m_Cache.Align();
}

void LayoutBinaryReader::TransferTypelessSize(const char*, int32_t& size, uint32_t)
{
    size = 0;
    m_Cache.Read(size);
    if (!CheckCount(size, 1))
        size = 0;
}

void LayoutBinaryReader::TransferTypelessData(int32_t size, void* buffer)
{
    if (size <= 0)
        return;
    if (buffer != nullptr)
        m_Cache.Read(buffer, uint64_t(size));
    else
        m_Cache.Skip(uint64_t(size));
    m_Cache.Align();
}

int32_t LayoutBinaryReader::ReadReference()
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    m_Cache.Read(fileID);
    m_Cache.Read(pathID);
    if (!NeedsInstanceIDRemapping())
        return fileID;
    SerializedObjectIdentifier identifier;
    identifier.serializedFileIndex = fileID;
    identifier.localIdentifierInFile = pathID;
    int32_t instanceID = 0;
    SerializedObjectIdentifierToInstanceID(identifier, instanceID);
    return instanceID;
}

void LayoutBinaryReader::TransferObject(Object& object)
{
    object.VirtualRedirectTransfer(*this);
}
