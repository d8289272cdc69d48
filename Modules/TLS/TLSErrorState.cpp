#include "Modules/TLS/TLSInterface.h"

TlsErrorState TlsErrorStateCreate()
{
    return TlsErrorState{kTlsErrorStateMagic, kTlsErrorOK, 0};
}

void TlsErrorStateRaise(TlsErrorState* state, uint32_t code)
{
    TlsErrorStateRaiseRaw(state, code, 0);
}

void TlsErrorStateRaiseRaw(TlsErrorState* state, uint32_t code, int64_t raw)
{
    if (state == nullptr || state->code != kTlsErrorOK)
        return;
    state->code = code;
    state->raw = raw;
}

bool TlsErrorStateIsOK(const TlsErrorState* state)
{
    return state != nullptr && state->code == kTlsErrorOK && state->magic == kTlsErrorStateMagic;
}
