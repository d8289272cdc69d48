// Fuzz target of an audio track's codec private data: any bytes are read as the three Vorbis
// header packets in Xiph lacing; when the decoder accepts them, the input is decoded again as
// one audio block. Nothing crashes or reads outside the data.
#include <cstdint>
#include <cstdlib>
#include "Modules/Video/VP8VideoMedia.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Testing/FuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> codecPrivate(MemLabelIdentifier::Video);
    codecPrivate.assign(data, data + size);
    VP8AudioTrack* track = VP8AudioTrack::Create(2, basic_string("A_VORBIS"), codecPrivate, basic_string("eng"), 0, "fuzz.webm");
    if (track == nullptr)
        return 0;
    if (track->GetChannelCount() == 0 || track->GetSampleRate() == 0)
        abort();
    dynamic_array<float> samples(MemLabelIdentifier::Video);
    track->ReadSamples(samples);
    track->Restart();
    KESTU_DELETE(track, MemLabelIdentifier::Video);
    return 0;
}
