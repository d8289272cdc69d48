#include "Modules/KestuWebRequest/Public/KestuWebRequestManager.h"
#include "Modules/KestuWebRequest/Public/KestuWebRequest.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
LazyStaticInstance<KestuWebRequestManager> s_WebRequestManager(MemLabelIdentifier::WebRequest, 0);

template<class T>
void SwapRemoveWebRequestEntry(dynamic_array<T>& list, size_t index)
{
    list[index] = list.back();
    list.pop_back();
}
}

KestuWebRequestManager::KestuWebRequestManager()
    : m_UpdateList(MemLabelIdentifier::WebRequest)
    , m_Initialized(false)
    , m_Requests(MemLabelIdentifier::WebRequest)
{
}

KestuWebRequestManager::~KestuWebRequestManager()
{
}

KestuWebRequestManager* KestuWebRequestManager::Get()
{
    return s_WebRequestManager.Get();
}

bool KestuWebRequestManager::IsInitialized()
{
    const KestuWebRequestManager* manager = Get();
    return manager != nullptr && manager->m_Initialized.load(std::memory_order_acquire);
}

void KestuWebRequestManager::Register(KestuWebRequest* request)
{
    KestuWebRequestManager* manager = Get();
    if (manager == nullptr || !manager->m_Initialized.load(std::memory_order_acquire))
    {
        ErrorString("Cannot create web request without initializing the system");
        return;
    }
    MutexLockScope lock(manager->m_RequestLock);
    manager->m_Requests.push_back(request);
}

void KestuWebRequestManager::Unregister(KestuWebRequest* request)
{
    KestuWebRequestManager* manager = Get();
    if (manager == nullptr)
        return;
    MutexLockScope lock(manager->m_RequestLock);
    for (size_t i = 0; i < manager->m_Requests.size(); ++i)
    {
        if (manager->m_Requests[i] == request)
        {
            SwapRemoveWebRequestEntry(manager->m_Requests, i);
            return;
        }
    }
}

void KestuWebRequestManager::Initialize()
{
    m_Initialized.store(true, std::memory_order_release);
    SetModuleInterface<IWebRequest>(this);
}

void KestuWebRequestManager::Shutdown()
{
    if (!m_Initialized.load(std::memory_order_acquire))
        return;
    if (GetIWebRequest() == this)
        SetModuleInterface<IWebRequest>(nullptr);
    AbortRequestsInProgress();
    m_Initialized.store(false, std::memory_order_release);
}

void KestuWebRequestManager::AbortRequestsInProgress()
{
    // Under the lock: a chain that ends meanwhile destroys its request, which waits here to
    // unregister instead of leaving a dangling entry behind.
    MutexLockScope lock(m_RequestLock);
    for (KestuWebRequest* request : m_Requests)
    {
        if (request->GetState() == KestuWebRequest::kStateInProgress)
            request->Abort();
    }
}

void KestuWebRequestManager::Update()
{
    MutexLockScope lock(m_UpdateLock);
    for (size_t i = 0; i < m_UpdateList.size();)
    {
        // A finished item is replaced by the last one, which is polled in its turn.
        if (m_UpdateList[i]->Poll())
            SwapRemoveWebRequestEntry(m_UpdateList, i);
        else
            ++i;
    }
}

void KestuWebRequestManager::AddToUpdateList(Pollable* item)
{
    MutexLockScope lock(m_UpdateLock);
    m_UpdateList.push_back(item);
}

size_t KestuWebRequestManager::GetRequestCount()
{
    MutexLockScope lock(m_RequestLock);
    return m_Requests.size();
}

size_t KestuWebRequestManager::GetUpdateListSize()
{
    MutexLockScope lock(m_UpdateLock);
    return m_UpdateList.size();
}

void KestuWebRequestManagerUpdate()
{
    if (KestuWebRequestManager* manager = KestuWebRequestManager::Get())
        manager->Update();
}
