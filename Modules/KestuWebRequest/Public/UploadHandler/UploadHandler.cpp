#include "Modules/KestuWebRequest/Public/UploadHandler/UploadHandler.h"
#include <algorithm>
#include <cstring>
#include "Modules/KestuWebRequest/Public/WebRequestHandlerReferences.h"

UploadHandler::UploadHandler()
    : m_RefCount(1)
    , m_ContentType(MemLabelIdentifier::WebRequest)
{
}

UploadHandler::~UploadHandler()
{
    SetManagedWrapper(nullptr);
}

void UploadHandler::AddRef()
{
    m_RefCount.fetch_add(1, std::memory_order_acq_rel);
}

void UploadHandler::Release()
{
    ReleaseWebRequestHandler(m_RefCount, this);
}

void UploadHandler::SetManagedWrapper(ScriptingObjectPtr wrapper)
{
    AttachManagedWrapper(*this, m_ManagedWrapper, wrapper);
}

UploadHandlerRaw::UploadHandlerRaw(const void* bytes, size_t length)
    : m_Data(MemLabelIdentifier::WebRequest)
    , m_Position(0)
{
    if (bytes != nullptr && length != 0)
        m_Data.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
}

uint64_t UploadHandlerRaw::Read(void* destination, size_t elementSize, size_t count)
{
    if (m_Data.empty())
        return kNoData;
    const uint64_t remaining = GetRemaining();
    if (remaining == 0)
        return 0;
    // elementSize * count, saturated: the product only bounds the copy.
    const uint64_t wanted = (count != 0 && elementSize > UINT64_MAX / count) ? UINT64_MAX : uint64_t(elementSize) * count;
    const uint64_t copied = std::min(wanted, remaining);
    std::memcpy(destination, m_Data.data() + m_Position, size_t(copied));
    m_Position += copied;
    return copied;
}

const uint8_t* UploadHandlerRaw::GetNextChunk(uint64_t& length)
{
    const uint64_t remaining = GetRemaining();
    if (remaining == 0)
    {
        length = 0;
        return nullptr;
    }
    length = std::min(length, remaining);
    return m_Data.data() + m_Position;
}

uint64_t UploadHandlerRaw::GetRemaining() const
{
    return m_Position >= m_Data.size() ? 0 : m_Data.size() - m_Position;
}

float UploadHandlerRaw::GetProgress() const
{
    if (m_Data.empty())
        return 1.0f;
    return float(double(m_Position) / double(m_Data.size()));
}

UploadHandlerRaw* CreateUploadHandlerRaw(const void* bytes, size_t length)
{
    return KESTU_NEW(UploadHandlerRaw, MemLabelIdentifier::WebRequest, bytes, length);
}
