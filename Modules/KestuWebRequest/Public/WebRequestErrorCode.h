// What a web request reports when it fails. One code per request: the first error recorded
// wins. The numbers are fixed (callers and platform mappings rely on them); 1 also counts as
// success and is never produced.
#pragma once
#include <cstdint>

enum WebRequestErrorCode : int32_t
{
    kWebErrorOK = 0,
    kWebErrorOKCached = 1,
    kWebErrorGeneric = 2,
    kWebErrorMalformedUrl = 5,
    kWebErrorProxyConnect = 6,
    kWebErrorHostResolve = 7,
    kWebErrorCannotConnect = 8,
    kWebErrorHTTPError = 10,
    kWebErrorWriteFailed = 11,
    kWebErrorReadFailed = 12,
    kWebErrorTimeout = 14,
    kWebErrorSecureConnection = 16,
    kWebErrorAborted = 17,
    kWebErrorRedirectLimitExceeded = 18,
    kWebErrorAuthenticationType = 20,
    kWebErrorCertificateRejected = 23,
    kWebErrorContentDecoding = 26,
    kWebErrorStream = 27,
    kWebErrorInvalidRedirectLimit = 29,
    kWebErrorNoLocationHeader = 30,
    kWebErrorHandlerChangeRefused = 31,
    kWebErrorInvalidHeaderName = 32,
    kWebErrorInvalidHeaderValue = 33,
    kWebErrorForbiddenHeader = 34,
    kWebErrorAlreadySent = 35,
    kWebErrorMethodNotSupportedLocal = 36,
    kWebErrorNotConnected = 38,
};

// 0 and 1 are the two success values.
inline bool IsWebRequestSuccess(uint64_t code)
{
    return code <= uint64_t(kWebErrorOKCached);
}
