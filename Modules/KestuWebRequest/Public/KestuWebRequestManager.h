// The registry of every live web request and the switch that says whether requests may be
// created at all: initialised when the module loads (engine start without graphics), shut down
// when it unloads (engine clean-up), which first aborts the requests still running. Its update
// runs in "EarlyUpdate/KestuWebRequestUpdate". Requests register and unregister from any thread.
#pragma once
#include <atomic>
#include <cstddef>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Misc/WebRequestInterface.h"
#include "Runtime/Threads/Mutex.h"

class KestuWebRequest;

// Published as the module's IWebRequest from Initialize to Shutdown: the player's quit aborts
// the requests in progress through it before anything else is torn down, so that nothing that
// waits for a download (a movie's open) holds the quit.
class KestuWebRequestManager : public IWebRequest
{
public:
    // Something the update polls each frame until it reports that it has finished.
    class Pollable
    {
    public:
        virtual ~Pollable() {}
        virtual bool Poll() = 0;
    };

    KestuWebRequestManager();
    ~KestuWebRequestManager() override;

    // The process-wide manager, made by the engine's static initialisation; null outside it.
    static KestuWebRequestManager* Get();
    static bool IsInitialized();
    // By request construction: appended when initialised, else the error "Cannot create web
    // request without initializing the system".
    static void Register(KestuWebRequest* request);
    // By request destruction; an absent request is ignored.
    static void Unregister(KestuWebRequest* request);

    void Initialize();
    // Aborts every registered request in progress, then refuses new ones.
    void Shutdown();
    void AbortRequestsInProgress() override;
    // Main thread, once per frame: drops every item whose poll reports it has finished.
    void Update();
    void AddToUpdateList(Pollable* item);

    size_t GetRequestCount();
    size_t GetUpdateListSize();

private:
    dynamic_array<Pollable*> m_UpdateList;
    Mutex m_UpdateLock;
    std::atomic<bool> m_Initialized;
    dynamic_array<KestuWebRequest*> m_Requests;
    Mutex m_RequestLock;
};

// The player-loop callback of "EarlyUpdate/KestuWebRequestUpdate".
void KestuWebRequestManagerUpdate();
