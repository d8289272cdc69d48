#include "Modules/KestuWebRequest/Transport/TransportiPhone.h"

WebRequestErrorCode TransportiPhone::Send(const TransportRequestInfo&)
{
    const WebRequestErrorCode error = GetError();
    return error != kWebErrorOK ? error : kWebErrorMalformedUrl;
}
