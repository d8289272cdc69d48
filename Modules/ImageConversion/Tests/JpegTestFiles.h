// JPEG files written by libjpeg-turbo itself, for the decoder's tests and benchmarks.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <jpeglib.h>

namespace imagetest
{
// RGB rows top first; fullChroma keeps every colour sample (no 2 x 2 sharing).
inline std::vector<uint8_t> WriteJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality, bool fullChroma)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (fullChroma)
        for (int c = 0; c < 3; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < height; ++y)
    {
        JSAMPROW row = const_cast<uint8_t*>(rgb.data() + size_t(y) * size_t(width) * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> file(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return file;
}
} // namespace imagetest
