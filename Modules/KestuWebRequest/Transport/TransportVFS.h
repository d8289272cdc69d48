// The local-file transport: "file://" addresses read through the engine's file layer within the
// send (GET only). A missing or unreadable file answers 404.
#pragma once
#include <atomic>
#include "Modules/KestuWebRequest/Public/KestuWebRequestTransport.h"

class TransportVFS : public KestuWebRequestTransport
{
public:
    // Bytes per read.
    static constexpr size_t kReadChunkSize = 32768;

    TransportVFS() : m_Aborted(false), m_ResponseCode(0) {}

    void Abort(WebRequestErrorCode) override { m_Aborted.store(true, std::memory_order_release); }
    void Cleanup() override {}
    void Cancel() override {}
    WebRequestErrorCode GetError() const override { return IsAborted() ? kWebErrorAborted : kWebErrorOK; }
    WebRequestErrorCode Send(const TransportRequestInfo& info) override;
    WebRequestErrorCode GetFinalError() const override { return kWebErrorOK; }
    uint64_t GetResponseCode() const override { return m_ResponseCode; }
    bool IsSynchronous() const override { return true; }

private:
    bool IsAborted() const { return m_Aborted.load(std::memory_order_acquire); }

    std::atomic<bool> m_Aborted;
    uint64_t m_ResponseCode;
};
