// The contract of a certificate handler as a web request uses it: a counted object that judges
// a server's certificate chain. The managed KestuEngine.Networking.CertificateHandler keeps a
// pointer to one; what a concrete handler accepts is its own business.
#pragma once
#include <atomic>
#include <cstdint>

class CertificateHandler
{
public:
    CertificateHandler() : m_RefCount(1) {}
    virtual ~CertificateHandler() {}
    // Non-zero accepts the chain: a reference to the TLS layer's parsed certificate list.
    virtual int32_t ValidateCertificateChain(uint64_t certificateList) = 0;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_acq_rel); }
    // At zero the handler is destroyed and freed (label WebRequest).
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> m_RefCount;
};

// "KestuEngine.Networking.CertificateHandler::Release".
void RegisterCertificateHandlerBindings();
