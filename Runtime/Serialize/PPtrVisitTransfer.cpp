#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/BaseClasses/BaseObject.h"

PPtrVisitTransfer::PPtrVisitTransfer(VisitFunction function, void* userData, bool remap, uint32_t flags)
    : TransferBase(flags)
    , m_Function(function)
    , m_VisitUserData(userData)
    , m_Remap(remap)
    , m_MetaFlags(MemLabelIdentifier::TempAlloc)
{
    m_MetaFlags.reserve(16);
    m_MetaFlags.push_back(0);
}

void PPtrVisitTransfer::VisitReference(int32_t& instanceID)
{
    if (m_Function == nullptr)
        return;
    const int32_t answer = m_Function(m_VisitUserData, instanceID, GetMetaFlags());
    if (m_Remap)
        instanceID = answer;
}

void PPtrVisitTransfer::TransferObject(Object& object)
{
    object.VirtualRedirectTransfer(*this);
}
