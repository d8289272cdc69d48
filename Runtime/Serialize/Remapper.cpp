#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Logging/LogAssert.h"

Remapper::Remapper()
    : m_SerializedObjectIdentifierToInstanceID(MemLabelIdentifier::Serialization)
    , m_InstanceIDToSerializedObjectIdentifier(MemLabelIdentifier::Serialization)
    , m_HighestInstanceID(0)
    , m_PreallocatedLowestID(0)
    , m_PreallocatedHighestID(0)
    , m_PreallocatedFileIndex(-1)
    , m_PreallocatedMaxLocalID(-1)
{
}

bool Remapper::ReserveInstanceIDs(int64_t step)
{
    if (step < 0 || kHighestInstanceID - int64_t(m_HighestInstanceID) < step)
    {
        // The player used to exit here; the ID space is only exhausted by data, so the object
        // stays unnamed (null) instead.
        ErrorString("The highest instance ID in the Remapper has overflown. The application will now exit.");
        return false;
    }
    m_HighestInstanceID = int32_t(int64_t(m_HighestInstanceID) + step);
    return true;
}

int32_t Remapper::CreateInstanceID(const SerializedObjectIdentifier& identifier)
{
    if (!ReserveInstanceIDs(2))
        return 0;
    const int32_t instanceID = m_HighestInstanceID;
    m_SerializedObjectIdentifierToInstanceID.Insert(identifier, instanceID);
    m_InstanceIDToSerializedObjectIdentifier.Insert(instanceID, identifier);
    return instanceID;
}

bool Remapper::InstanceIDToSerializedObjectIdentifier(int32_t instanceID, SerializedObjectIdentifier& identifier) const
{
    if (m_PreallocatedFileIndex != -1 && instanceID >= m_PreallocatedLowestID && instanceID <= m_PreallocatedHighestID)
    {
        identifier.serializedFileIndex = m_PreallocatedFileIndex;
        identifier.localIdentifierInFile = (int64_t(instanceID) - m_PreallocatedLowestID) / 2;
        return true;
    }
    const SerializedObjectIdentifier* found = m_InstanceIDToSerializedObjectIdentifier.FindValue(instanceID);
    if (found == nullptr)
    {
        identifier.serializedFileIndex = -1;
        identifier.localIdentifierInFile = 0;
        return false;
    }
    identifier = *found;
    return true;
}

bool Remapper::IsMapped(int32_t instanceID) const
{
    SerializedObjectIdentifier identifier;
    return InstanceIDToSerializedObjectIdentifier(instanceID, identifier);
}

void Remapper::Remove(int32_t instanceID)
{
    auto found = m_InstanceIDToSerializedObjectIdentifier.Find(instanceID);
    if (found == m_InstanceIDToSerializedObjectIdentifier.end())
        return;
    m_SerializedObjectIdentifierToInstanceID.Erase(found->value);
    m_InstanceIDToSerializedObjectIdentifier.Erase(found);
}

bool Remapper::PreallocateIDs(int32_t fileIndex, int64_t maxLocalID)
{
    if (maxLocalID < 0)
        maxLocalID = 0;
    // 2 for the lowest ID, then 2 x M above it; all of it must stay at or below the largest ID.
    const int64_t room = kHighestInstanceID - int64_t(m_HighestInstanceID);
    if (room < 2 || (room - 2) / 2 < maxLocalID)
        return false;
    ReserveInstanceIDs(2);
    m_PreallocatedLowestID = m_HighestInstanceID;
    ReserveInstanceIDs(2 * maxLocalID);
    m_PreallocatedHighestID = m_HighestInstanceID;
    m_PreallocatedFileIndex = fileIndex;
    m_PreallocatedMaxLocalID = maxLocalID;
    return true;
}

void Remapper::ClearPreallocatedIDs()
{
    m_PreallocatedLowestID = 0;
    m_PreallocatedHighestID = 0;
    m_PreallocatedFileIndex = -1;
    m_PreallocatedMaxLocalID = -1;
}
