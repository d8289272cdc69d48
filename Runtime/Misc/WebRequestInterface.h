// The web request module's interface as the rest of the engine sees it
// (GetModuleInterface<IWebRequest>(), Runtime/Utilities/ModuleInterface.h): the request manager
// publishes it while the module is loaded.
#pragma once
#include "Runtime/Utilities/ModuleInterface.h"

class IWebRequest
{
public:
    virtual ~IWebRequest() = default;
    // Aborts every request in progress (each ends with error 17); later requests still run. Any
    // thread.
    virtual void AbortRequestsInProgress() = 0;
};

inline IWebRequest* GetIWebRequest()
{
    return GetModuleInterface<IWebRequest>();
}
