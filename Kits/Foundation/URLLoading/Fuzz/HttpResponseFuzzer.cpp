// Arbitrary bytes as the answer to a GET and to a HEAD, whole and split at a point the input
// chooses, then the peer's close: the parser must accept or refuse them, never crash, read out
// of bounds, loop without bound or report more body than it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include "Kits/Foundation/URLLoading/HTTPMessage.h"

namespace
{
class Counter : public kits::foundation::HTTPResponseParser::Events
{
public:
    void onHead(int, const kits::foundation::HTTPFields& fields) override
    {
        ++heads;
        if (fields.size() > kits::foundation::HTTPResponseParser::kMaxFields)
            std::abort();
    }
    void onBody(const uint8_t*, size_t length) override { body += length; }
    size_t heads = 0;
    size_t body = 0;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t split = size == 0 ? 0 : data[0] % (size + 1);
    for (const bool head : {false, true})
    {
        kits::foundation::HTTPResponseParser parser(head);
        Counter events;
        if (parser.feed(data, split, events))
            parser.feed(data + split, size - split, events);
        parser.finish();
        if (events.heads > 1 || events.body > size || (head && events.body != 0))
            std::abort();
    }
    return 0;
}
