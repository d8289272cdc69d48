#include "Modules/KestuWebRequest/Public/CertificateHandler/CertificateHandler.h"
#include "Modules/KestuWebRequest/Public/WebRequestHandlerReferences.h"
#include "Runtime/Scripting/ScriptingBindings.h"

void CertificateHandler::Release()
{
    ReleaseWebRequestHandler(m_RefCount, this);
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
