// The kit's sample bank: "KSB1", a version, an entry count, then one entry per sub-sound
// {codec, reserved, offset, size} pointing at WAV or Ogg Vorbis bytes after the table. Offsets
// count from the bank's first byte. Every count and range is checked against the bank's real size
// before anything is allocated.
#include <cstring>
#include "internal.h"

namespace kits::fmod
{
namespace
{
constexpr uint32_t kBankVersion = 1;
constexpr uint32_t kMaxBankEntries = 4096;
constexpr uint64_t kBankHeaderBytes = 12;
constexpr uint64_t kBankEntryBytes = 24;

FMOD_SOUND_TYPE CodecOf(const uint8_t* bytes, size_t size)
{
    if (size >= 12 && memcmp(bytes, "RIFF", 4) == 0 && memcmp(bytes + 8, "WAVE", 4) == 0)
        return FMOD_SOUND_TYPE_WAV;
    if (size >= 4 && memcmp(bytes, "OggS", 4) == 0)
        return FMOD_SOUND_TYPE_OGGVORBIS;
    return FMOD_SOUND_TYPE_UNKNOWN;
}
}

bool IsBank(const uint8_t* head, size_t headBytes)
{
    return headBytes >= 4 && memcmp(head, "KSB1", 4) == 0;
}

FMOD_RESULT ReadBank(ByteSource& source, const uint8_t* head, size_t headBytes, Vector<BankEntry>& entries)
{
    entries.clear();
    if (headBytes < kBankHeaderBytes || !IsBank(head, headBytes))
        return FMOD_ERR_FORMAT;
    const uint32_t version = LoadU32(head + 4);
    const uint32_t count = LoadU32(head + 8);
    const uint64_t size = source.Size();
    const uint64_t tableEnd = kBankHeaderBytes + uint64_t(count) * kBankEntryBytes;
    if (version != kBankVersion || count == 0 || count > kMaxBankEntries || tableEnd > size)
        return FMOD_ERR_FORMAT;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t entry[kBankEntryBytes];
        const FMOD_RESULT result = source.ReadAll(entry, sizeof(entry));
        if (result != FMOD_OK)
            return result;
        const uint32_t codec = LoadU32(entry);
        const uint64_t offset = LoadU64(entry + 8);
        const uint64_t bytes = LoadU64(entry + 16);
        const bool known = codec == FMOD_SOUND_TYPE_WAV || codec == FMOD_SOUND_TYPE_OGGVORBIS;
        if (!known || bytes == 0 || offset < tableEnd || offset > size || bytes > size - offset)
            return FMOD_ERR_FORMAT;
        entries.push_back(BankEntry{FMOD_SOUND_TYPE(codec), offset, bytes});
    }
    return FMOD_OK;
}

std::vector<uint8_t> EncodeBank(const std::vector<std::vector<uint8_t>>& sounds)
{
    if (sounds.empty() || sounds.size() > kMaxBankEntries)
        return {};
    const uint64_t tableEnd = kBankHeaderBytes + sounds.size() * kBankEntryBytes;
    std::vector<uint8_t> bank(tableEnd);
    uint8_t* p = bank.data();
    memcpy(p, "KSB1", 4);
    p += 4;
    StoreU32(p, kBankVersion);
    StoreU32(p, uint32_t(sounds.size()));
    uint64_t offset = tableEnd; // the sounds follow the table in order
    for (const std::vector<uint8_t>& sound : sounds)
    {
        const FMOD_SOUND_TYPE codec = CodecOf(sound.data(), sound.size());
        if (codec == FMOD_SOUND_TYPE_UNKNOWN)
            return {};
        StoreU32(p, uint32_t(codec));
        StoreU32(p, 0);
        StoreU64(p, offset);
        StoreU64(p, sound.size());
        offset += sound.size();
    }
    for (const std::vector<uint8_t>& sound : sounds)
        bank.insert(bank.end(), sound.begin(), sound.end());
    return bank;
}
}
