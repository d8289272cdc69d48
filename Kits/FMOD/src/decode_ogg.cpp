// Ogg Vorbis through libvorbisfile, reading the kit's byte sources, so the system's and the
// sound's own file callbacks serve it too. A source that cannot seek (a download still arriving)
// opens as a stream of unknown length; bytes not there yet read as "not ready", not as the end.
#define OV_EXCLUDE_STATIC_CALLBACKS // the kit gives its own callbacks
#include <vorbis/vorbisfile.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include "internal.h"

namespace kits::fmod
{
namespace
{
class OggDecoder final : public Decoder
{
public:
    explicit OggDecoder(ByteSource* source)
        : m_Source(source)
    {
        memset(&m_File, 0, sizeof(m_File));
    }
    ~OggDecoder() override
    {
        if (m_Open)
            ov_clear(&m_File);
        Delete(m_Source);
    }

    FMOD_RESULT Open(const uint8_t* head, size_t headBytes)
    {
        const ov_callbacks callbacks = {&ReadBytes, &SeekBytes, nullptr, &TellBytes};
        const int opened = ov_open_callbacks(this, &m_File, reinterpret_cast<const char*>(head), long(headBytes), callbacks);
        if (opened != 0)
            return Failure(FMOD_ERR_FORMAT);
        m_Open = true;
        const vorbis_info* info = ov_info(&m_File, -1);
        if (info == nullptr || info->channels < 1 || info->channels > 8 || info->rate < 1000 || info->rate > 192000)
            return FMOD_ERR_FORMAT;
        format.type = FMOD_SOUND_TYPE_OGGVORBIS;
        format.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        format.bits = 32;
        format.channels = info->channels;
        format.rate = int(info->rate);
        format.rawBytes = m_Source->Size();
        format.frames = -1;
        if (ov_seekable(&m_File))
        {
            const ogg_int64_t total = ov_pcm_total(&m_File, -1);
            if (total <= 0 || total >= kMaxFrames)
                return FMOD_ERR_FORMAT; // no audio at all, as a WAV file without frames
            format.frames = total;
        }
        return FMOD_OK;
    }

    FMOD_RESULT Read(float* out, int64_t frames, int64_t& got) override
    {
        got = 0;
        const int channels = format.channels;
        int holes = 0;
        while (got < frames)
        {
            float** pcm = nullptr;
            int link = 0;
            m_LastRead = FMOD_OK;
            const long n = ov_read_float(&m_File, &pcm, int(std::min<int64_t>(frames - got, 4096)), &link);
            if (n > 0)
            {
                const vorbis_info* info = ov_info(&m_File, link);
                if (info == nullptr || info->channels != channels)
                    return FMOD_ERR_FORMAT; // a chained stream of another layout ends here
                float* target = out + got * channels;
                for (long f = 0; f < n; ++f)
                {
                    for (int c = 0; c < channels; ++c)
                        target[f * channels + c] = pcm[c][f];
                }
                got += n;
                continue;
            }
            if (n == OV_HOLE && ++holes < 64)
                continue; // a gap in the pages: decoding goes on after it
            if (m_LastRead == FMOD_ERR_NOTREADY || (m_LastRead != FMOD_OK && m_LastRead != FMOD_ERR_FILE_EOF))
                return m_LastRead;
            return n == 0 ? FMOD_OK : FMOD_ERR_FORMAT;
        }
        return FMOD_OK;
    }

    FMOD_RESULT Seek(int64_t frame) override
    {
        if (!ov_seekable(&m_File))
            return FMOD_ERR_FILE_COULDNOTSEEK;
        m_LastSeek = FMOD_OK;
        m_LastRead = FMOD_OK;
        const int result = ov_pcm_seek(&m_File, ogg_int64_t(frame));
        if (result == 0)
            return FMOD_OK;
        if (m_LastSeek != FMOD_OK)
            return m_LastSeek;
        if (m_LastRead != FMOD_OK && m_LastRead != FMOD_ERR_FILE_EOF)
            return m_LastRead;
        return result == OV_EINVAL ? FMOD_ERR_INVALID_PARAM : FMOD_ERR_FILE_COULDNOTSEEK;
    }

private:
    FMOD_RESULT Failure(FMOD_RESULT fallback) const
    {
        if (m_LastRead != FMOD_OK && m_LastRead != FMOD_ERR_FILE_EOF)
            return m_LastRead; // the file failed or timed out, rather than holding something else
        return fallback;
    }

    static size_t ReadBytes(void* buffer, size_t size, size_t count, void* source)
    {
        OggDecoder& self = *static_cast<OggDecoder*>(source);
        errno = 0;
        if (size == 0 || count > SIZE_MAX / size)
            return 0;
        size_t got = 0;
        self.m_LastRead = self.m_Source->Read(buffer, size * count, got);
        return got / size;
    }

    static int SeekBytes(void* source, ogg_int64_t offset, int whence)
    {
        OggDecoder& self = *static_cast<OggDecoder*>(source);
        ByteSource& bytes = *self.m_Source;
        if (whence == SEEK_CUR && offset == 0)
            return bytes.Seekable() ? 0 : -1; // libvorbisfile's question whether the file seeks at all
        int64_t base = 0;
        if (whence == SEEK_CUR)
            base = int64_t(bytes.Tell());
        else if (whence == SEEK_END)
            base = int64_t(bytes.Size());
        if (offset > INT64_MAX - base || base + offset < 0)
            return -1;
        self.m_LastSeek = bytes.Seek(uint64_t(base + offset));
        return self.m_LastSeek == FMOD_OK ? 0 : -1;
    }

    static long TellBytes(void* source)
    {
        return long(static_cast<OggDecoder*>(source)->m_Source->Tell());
    }

    ByteSource* m_Source;
    OggVorbis_File m_File;
    bool m_Open = false;
    FMOD_RESULT m_LastRead = FMOD_OK;
    FMOD_RESULT m_LastSeek = FMOD_OK;
};
}

FMOD_RESULT OpenOggDecoder(ByteSource* source, const uint8_t* head, size_t headBytes, Decoder*& decoder)
{
    decoder = nullptr;
    OggDecoder* made = New<OggDecoder>(source);
    if (made == nullptr)
    {
        Delete(source);
        return FMOD_ERR_MEMORY;
    }
    const FMOD_RESULT result = made->Open(head, headBytes);
    if (result != FMOD_OK)
    {
        Delete(made);
        return result;
    }
    decoder = made;
    return FMOD_OK;
}
}
