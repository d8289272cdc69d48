#include "Modules/KestuWebRequest/Public/CertificateHandler/CertificateHandler.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingBindings.h"

void CertificateHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KESTU_DELETE(this, MemLabelIdentifier::WebRequest);
}

namespace
{
// The managed handler keeps the native pointer where engine wrappers keep theirs; a released
// handler has cleared it.
void CertificateHandler_Release(ScriptingObjectPtr self)
{
    CoreBindingBlock<CertificateHandler>(self).Release();
}
}

void RegisterCertificateHandlerBindings()
{
    AddCoreBinding("KestuEngine.Networking.CertificateHandler::Release", &CertificateHandler_Release);
}
