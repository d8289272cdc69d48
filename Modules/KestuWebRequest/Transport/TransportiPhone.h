// The transport of every address that is not a local file: the platform's URL-loading system.
// This build has no URL-loading connection yet, so every send fails at once with an
// unsupported-URL error and the request ends without network activity.
#pragma once
#include <atomic>
#include "Modules/KestuWebRequest/Public/KestuWebRequestTransport.h"

class TransportiPhone : public KestuWebRequestTransport
{
public:
    TransportiPhone() : m_Error(kWebErrorOK) {}

    void Abort(WebRequestErrorCode code) override { m_Error.store(code, std::memory_order_release); }
    void Cleanup() override {}
    void Cancel() override {}
    WebRequestErrorCode GetError() const override { return m_Error.load(std::memory_order_acquire); }
    WebRequestErrorCode Send(const TransportRequestInfo& info) override;
    WebRequestErrorCode GetFinalError() const override { return GetError(); }
    uint64_t GetResponseCode() const override { return 0; }
    bool IsSynchronous() const override { return true; }

private:
    std::atomic<WebRequestErrorCode> m_Error;
};
