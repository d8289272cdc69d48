// The audio types the media kits hand around: a stream's format and lists of sample buffers.
#pragma once
#include <cstdint>

typedef int32_t OSStatus;
typedef uint32_t FourCharCode;
typedef uint32_t AudioFormatID;
typedef uint32_t AudioFormatFlags;
typedef uint32_t AudioChannelLayoutTag;

constexpr OSStatus noErr = 0;
constexpr AudioFormatID kAudioFormatLinearPCM = 0x6C70636D; // 'lpcm'
constexpr AudioFormatFlags kAudioFormatFlagIsFloat = 1u << 0;
constexpr AudioFormatFlags kAudioFormatFlagIsPacked = 1u << 3;
constexpr AudioFormatFlags kAudioFormatFlagIsNonInterleaved = 1u << 5;

struct AudioStreamBasicDescription
{
    double mSampleRate;
    AudioFormatID mFormatID;
    AudioFormatFlags mFormatFlags;
    uint32_t mBytesPerPacket;
    uint32_t mFramesPerPacket;
    uint32_t mBytesPerFrame;
    uint32_t mChannelsPerFrame;
    uint32_t mBitsPerChannel;
    uint32_t mReserved;
};

struct AudioFormatListItem
{
    AudioStreamBasicDescription mASBD;
    AudioChannelLayoutTag mChannelLayoutTag;
};

struct AudioBuffer
{
    uint32_t mNumberChannels;
    uint32_t mDataByteSize;
    void* mData;
};

// mBuffers holds mNumberBuffers entries (the list is allocated with room for them).
struct AudioBufferList
{
    uint32_t mNumberBuffers;
    AudioBuffer mBuffers[1];
};
