// Writes the seed corpora of the archive fuzz targets with the engine's own archive writer:
// archives of every form into the first folder given, LZMA streams (behind the four bytes that
// choose the output size, input chunk and output window) into the second.
#include <cstdio>
#include <string>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Streaming/ArchiveFormat.h"
#include "Runtime/Streaming/Decompressor.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"

namespace
{
bool WriteSeed(const std::string& path, const dynamic_array<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

void FillWriter(ArchiveWriter& writer)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "level0 sharedassets0.assets mesh texture " + std::to_string(i) + "\n";
    writer.AddFile("level0", text.data(), 900, ArchiveNodeFlags::SerializedFileNode);
    writer.AddFile("sharedassets0.assets", text.data(), text.size(), ArchiveNodeFlags::SerializedFileNode);
    writer.AddFile("Resources/icon.png", "\x89PNG\r\n\x1a\n", 8);
    writer.AddFile("Folder.x/x.Assets", text.data() + 100, 300);
}

bool WriteSeeds(const std::string& headers, const std::string& streams)
{
    ArchiveWriter writer;
    FillWriter(writer);
    bool ok = true;
    dynamic_array<uint8_t> bytes;

    struct Form
    {
        const char* name;
        int32_t blocks;
        int32_t info;
        bool sequential;
        bool infoAtEnd;
        bool directoryInInfo;
        bool web;
    };
    const Form forms[] = {
        {"fs_lz4", kCompressionLz4, kCompressionLz4, false, false, true, false},
        {"fs_lz4hc_info_at_end", kCompressionLz4HC, kCompressionLz4, false, true, true, false},
        {"fs_lzma_sequential", kCompressionLzma, kCompressionLzma, true, false, true, false},
        {"fs_stored", kCompressionNone, kCompressionNone, false, false, true, false},
        {"fs_no_directory", kCompressionLz4, kCompressionNone, false, false, false, false},
        {"fs_web_signature", kCompressionLz4, kCompressionLz4, false, false, true, true},
        {"fs_web_signature_no_flag", kCompressionLz4, kCompressionNone, false, false, true, true},
        {"fs_lzma_whole_blocks", kCompressionLzma, kCompressionNone, false, false, true, false},
    };
    for (const Form& form : forms)
    {
        ArchiveWriterSettings settings;
        settings.blockCompression = form.blocks;
        settings.infoCompression = form.info;
        settings.sequentialBlocks = form.sequential;
        settings.infoAtEnd = form.infoAtEnd;
        settings.directoryInInfo = form.directoryInInfo;
        settings.webSignature = form.web;
        settings.webSignatureFlag = std::string(form.name).find("no_flag") == std::string::npos;
        settings.blockSize = 4096;
        ok = writer.WriteKestuFS(settings, bytes) && WriteSeed(headers + "/" + form.name + ".kestu3d", bytes) && ok;
    }
    ArchiveWriterSettings archiveSettings;
    archiveSettings.blockSize = 4096;
    ok = writer.WriteKestuArchive(archiveSettings, 5, bytes) && WriteSeed(headers + "/archive_v5.kestu3d", bytes) && ok;
    ok = writer.WriteKestuRaw(5, 1, bytes) && WriteSeed(headers + "/raw_v5.kestu3d", bytes) && ok;
    ok = writer.WriteKestuRaw(1, 0, bytes) && WriteSeed(headers + "/raw_v1_no_levels.kestu3d", bytes) && ok;
    ok = writer.WriteKestuWeb(3, 1, bytes) && WriteSeed(headers + "/web_v3.kestu3d", bytes) && ok;

    // LZMA streams: output size in 16-byte units (little-endian), chunk and window selectors.
    const dynamic_array<uint8_t>& stream = writer.GetStream();
    for (int endMark = 0; endMark < 2; ++endMark)
    {
        for (int shape = 0; shape < 2; ++shape)
        {
            const size_t units = (stream.size() + 15) / 16;
            bytes.clear();
            bytes.push_back(uint8_t(units));
            bytes.push_back(uint8_t(units >> 8));
            bytes.push_back(shape == 0 ? 0 : 40);
            bytes.push_back(shape == 0 ? 1 : 200);
            ok = CompressArchiveData(kCompressionLzma, stream.data(), stream.size(), 1, endMark != 0, bytes) &&
                WriteSeed(streams + "/stream_" + std::to_string(endMark) + "_" + std::to_string(shape) + ".lzma", bytes) && ok;
        }
    }
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: %s <archive header corpus folder> <lzma stream corpus folder>\n", argv[0]);
        return 2;
    }
    RuntimeInitialize();
    // Every engine object is gone before the runtime is.
    const bool ok = WriteSeeds(argv[1], argv[2]);
    RuntimeCleanup();
    if (!ok)
        fprintf(stderr, "could not write every seed\n");
    return ok ? 0 : 1;
}
