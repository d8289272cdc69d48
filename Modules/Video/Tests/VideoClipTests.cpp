// The movie asset's stored form: bytes laid out by hand from its field table, the writer's
// layout, empty lists and paths, a stored type tree in another order or without some fields,
// and the values of a new clip.
#include <gtest/gtest.h>
#include <cstring>
#include "Modules/Video/Public/VideoClip.h"
#include "Modules/Video/Tests/VideoPlayerTestSupport.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

namespace
{
using videotest::ByteLayout;

class VideoClipTest : public videotest::VideoWorldTest
{
protected:
    void TearDown() override
    {
        for (::VideoClip* clip : m_Clips)
            DestroySingleObject(clip);
        VideoWorldTest::TearDown();
    }
    ::VideoClip& NewClip()
    {
        ::VideoClip* clip = ProduceObject<::VideoClip>();
        clip->Reset();
        m_Clips.push_back(clip);
        return *clip;
    }

private:
    std::vector<::VideoClip*> m_Clips;
};
// The suite carries the clip's name.
using VideoClip = VideoClipTest;

void SetEveryField(::VideoClip& clip)
{
    clip.SetName("Intro");
    clip.SetOriginalPath("Assets/Intro.webm");
    clip.SetProxySize(320, 240);
    clip.SetPicture(640, 480, 4, 3);
    clip.SetTiming(25.0, 50);
    clip.SetFormat(4);
    const uint16_t channels[] = {2, 1, 6};
    const uint32_t rates[] = {48000, 44100, 22050};
    const char* const languages[] = {"en", "fr", ""};
    clip.SetAudioTracks(channels, rates, languages, 3);
    clip.SetExternalResources(StreamedResource{basic_string("sharedassets0.resource"), 4096, 123456});
    clip.SetSplitAlpha(true);
}

void ExpectEveryField(const ::VideoClip& clip)
{
    EXPECT_STREQ("Intro", clip.GetName());
    EXPECT_STREQ("Assets/Intro.webm", clip.GetOriginalPath().c_str());
    EXPECT_EQ(640u, clip.GetWidth());
    EXPECT_EQ(480u, clip.GetHeight());
    EXPECT_EQ(4u, clip.GetPixelAspectRatioNumerator());
    EXPECT_EQ(3u, clip.GetPixelAspectRatioDenominator());
    EXPECT_EQ(25.0, clip.GetFrameRate());
    EXPECT_EQ(50u, clip.GetFrameCount());
    EXPECT_EQ(4, clip.GetFormat());
    ASSERT_EQ(3, clip.GetAudioTrackCount());
    EXPECT_EQ(6, clip.GetAudioChannelCounts()[2]);
    EXPECT_EQ(22050u, clip.GetAudioSampleRates()[2]);
    EXPECT_STREQ("fr", clip.GetAudioLanguages()[1].c_str());
    EXPECT_TRUE(clip.GetAudioLanguages()[2].empty());
    EXPECT_EQ((StreamedResource{basic_string("sharedassets0.resource"), 4096, 123456}), clip.GetExternalResources());
    EXPECT_TRUE(clip.HasSplitAlpha());
}

// Everything after the name in the order of the field table, every list and string padded.
ByteLayout EveryFieldLaidOut()
{
    ByteLayout layout;
    layout.PutString("Intro").PutString("Assets/Intro.webm");
    layout.Put<uint32_t>(320).Put<uint32_t>(240).Put<uint32_t>(640).Put<uint32_t>(480).Put<uint32_t>(4).Put<uint32_t>(3);
    layout.Put(25.0).Put<uint64_t>(50).Put<int32_t>(4);
    layout.Put<int32_t>(3).Put<uint16_t>(2).Put<uint16_t>(1).Put<uint16_t>(6).Pad(2);
    layout.Put<int32_t>(3).Put<uint32_t>(48000).Put<uint32_t>(44100).Put<uint32_t>(22050);
    layout.Put<int32_t>(3).PutString("en").PutString("fr").PutString("");
    layout.PutString("sharedassets0.resource").Put<uint64_t>(4096).Put<uint64_t>(123456);
    layout.Put<uint8_t>(1);
    return layout;
}

TEST_F(VideoClip, ALayoutLaidOutByHandReadsIntoItsFields)
{
    const ByteLayout layout = EveryFieldLaidOut();
    ::VideoClip& clip = NewClip();
    videotest::ReadLayout(layout.Bytes(), clip);
    ExpectEveryField(clip);
    EXPECT_EQ(layout.Bytes(), videotest::WriteLayout(clip));
}

// A new clip, with its empty lists and path, comes back as it went through both readers.
TEST_F(VideoClip, ANewClipKeepsItsValuesThroughBothReaders)
{
    ::VideoClip& fresh = NewClip();
    EXPECT_EQ(6, fresh.GetFormat());
    EXPECT_EQ(1u, fresh.GetPixelAspectRatioNumerator());
    EXPECT_EQ(1u, fresh.GetPixelAspectRatioDenominator());
    EXPECT_EQ(0, fresh.GetAudioTrackCount());
    const std::vector<uint8_t> bytes = videotest::WriteLayout(fresh);

    ::VideoClip& source = NewClip();
    SetEveryField(source);
    ::VideoClip& full = NewClip();
    videotest::ReadLayout(videotest::WriteLayout(source), full);
    ExpectEveryField(full);

    ::VideoClip& layoutCopy = NewClip();
    SetEveryField(layoutCopy);
    videotest::ReadLayout(bytes, layoutCopy);
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(fresh, tree, kNoTransferFlags);
    ::VideoClip& treeCopy = NewClip();
    SetEveryField(treeCopy);
    videotest::ReadWithTree(tree, bytes, treeCopy);
    for (const ::VideoClip* copy : {&layoutCopy, &treeCopy})
    {
        EXPECT_TRUE(copy->GetOriginalPath().empty());
        EXPECT_EQ(0, copy->GetAudioTrackCount());
        EXPECT_TRUE(copy->GetAudioLanguages().empty());
        EXPECT_TRUE(copy->GetExternalResources().m_Source.empty());
        EXPECT_EQ(6, copy->GetFormat());
        EXPECT_EQ(0u, copy->GetFrameCount());
        EXPECT_FALSE(copy->HasSplitAlpha());
    }
}

TEST_F(VideoClip, TheTypeTreeNamesTheFieldsAsStored)
{
    ::VideoClip& clip = NewClip();
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(clip, tree, kNoTransferFlags);
    std::vector<std::string> fields;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
    {
        const bool hidden = (child.GetNode().m_MetaFlag & MetaHiddenField) != 0;
        fields.push_back(std::string(child.Type()) + " " + child.Name() + (hidden ? " hidden" : ""));
        if (std::strcmp(child.Type(), "vector") == 0)
            fields.back() += std::string(" of ") + child.Children().Name() + " " + child.Children().Children().Next().Type();
    }
    EXPECT_STREQ("VideoClip", tree.Root().Type());
    EXPECT_EQ((std::vector<std::string>{"string m_Name hidden", "string m_OriginalPath hidden", "unsigned int m_ProxyWidth hidden",
                  "unsigned int m_ProxyHeight hidden", "unsigned int Width hidden", "unsigned int Height hidden",
                  "unsigned int m_PixelAspecRatioNum hidden", "unsigned int m_PixelAspecRatioDen hidden", "double m_FrameRate hidden",
                  "UInt64 m_FrameCount hidden", "int m_Format hidden", "vector m_AudioChannelCount hidden of Array UInt16",
                  "vector m_AudioSampleRate hidden of Array unsigned int", "vector m_AudioLanguage hidden of Array string",
                  "StreamedResource m_ExternalResources", "bool m_HasSplitAlpha"}),
        fields);
}

// A stored tree with the frame fields first and without the picture size: the present fields
// are found by name, the missing ones keep the clip's values.
TEST_F(VideoClip, AStoredTreeInAnotherOrderReadsByName)
{
    TypeTree stored(MemLabelIdentifier::TypeTree);
    TypeTreeBuilder builder(stored);
    builder.BeginTransfer("Base", "VideoClip", nullptr, kNoTransferMetaFlags);
    uint64_t frameCount = 0;
    double frameRate = 0.0;
    basic_string name, path;
    int32_t format = 0;
    bool splitAlpha = false;
    builder.Transfer(frameCount, "m_FrameCount");
    builder.Transfer(frameRate, "m_FrameRate");
    builder.Transfer(name, "m_Name");
    builder.Transfer(path, "m_OriginalPath");
    builder.Transfer(splitAlpha, "m_HasSplitAlpha");
    builder.Align();
    builder.Transfer(format, "m_Format");
    builder.EndTransfer();

    ByteLayout layout;
    layout.Put<uint64_t>(750).Put(29.97).PutString("Trailer").PutString("Assets/Trailer.webm").Put<uint8_t>(1).Pad(3).Put<int32_t>(0);
    ::VideoClip& clip = NewClip();
    clip.SetPicture(1280, 720, 1, 1);
    videotest::ReadWithTree(stored, layout.Bytes(), clip);
    EXPECT_EQ(750u, clip.GetFrameCount());
    EXPECT_EQ(29.97, clip.GetFrameRate());
    EXPECT_STREQ("Trailer", clip.GetName());
    EXPECT_STREQ("Assets/Trailer.webm", clip.GetOriginalPath().c_str());
    EXPECT_TRUE(clip.HasSplitAlpha());
    EXPECT_EQ(0, clip.GetFormat());
    EXPECT_EQ(1280u, clip.GetWidth());
    EXPECT_EQ(720u, clip.GetHeight());
}
} // namespace
