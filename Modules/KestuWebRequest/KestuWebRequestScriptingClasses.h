// The scripting-class table of "KestuEngine.KestuWebRequestModule.dll": the certificate and
// download handler callbacks, the request's asynchronous operation and the redirect. Built on first
// use and kept until scripting shuts down (Runtime/Scripting/ScriptingClassTables.h); the module's
// declaration lists it.
#pragma once
#include "Runtime/Scripting/ScriptingClassTables.h"

// 7 slots.
#define KESTU_WEB_REQUEST_SCRIPTING_CLASSES(CLASS, METHOD) \
    METHOD(certificateHandlerValidateCertificateNative, Required, "KestuEngine.Networking", "CertificateHandler", "ValidateCertificateNative") \
    METHOD(downloadHandlerReceiveData, Optional, "KestuEngine.Networking", "DownloadHandler", "ReceiveData") \
    METHOD(downloadHandlerGetProgress, Optional, "KestuEngine.Networking", "DownloadHandler", "GetProgress") \
    METHOD(downloadHandlerCompleteContent, Optional, "KestuEngine.Networking", "DownloadHandler", "CompleteContent") \
    METHOD(downloadHandlerReceiveContentLength, Optional, "KestuEngine.Networking", "DownloadHandler", "ReceiveContentLength") \
    CLASS(kestuWebRequestAsyncOperation, Optional, "KestuEngine.Networking", "KestuWebRequestAsyncOperation") \
    METHOD(webRequestUtilsRedirectTo, Required, "KestuEngineInternal", "WebRequestUtils", "RedirectTo")

KESTU_DECLARE_SCRIPTING_CLASS_TABLE(KestuWebRequestScriptingClasses, KESTU_WEB_REQUEST_SCRIPTING_CLASSES)
