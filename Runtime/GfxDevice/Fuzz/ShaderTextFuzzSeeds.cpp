// Writes the seed corpora of the shader text fuzz targets: sub-program sources in the stage-block
// form the OpenGL ES back end reads, and uniform names of each form the name helpers tell apart.
// Usage: kestu_fuzz_shader_text_seeds <source corpus folder> <name corpus folder>
#include <cstdio>
#include <string>

namespace
{
bool WriteSeed(const std::string& folder, int number, const char* text)
{
    const std::string path = folder + "/seed" + std::to_string(number);
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const size_t length = std::char_traits<char>::length(text);
    const bool ok = fwrite(text, 1, length, file) == length;
    return fclose(file) == 0 && ok;
}

const char* const kSources[] = {
    "#version 300 es\n#ifdef VERTEX\nin vec4 p;\nvoid main() { gl_Position = p; }\n#endif\n"
    "#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = vec4(1); }\n#endif\n",
    "#ifdef VERTEX\n#if A\n#ifdef B\nx\n#endif\n#endif\n#endif\nshared\n#ifdef VERTEX\ny\n#endif",
    "#ifdef VERTEXLIGHT\n#endif\n#ifdef VERTEX",
    "#ifdef GEOMETRY\tg\n#endif#ifdef HULL h\n#endif\n#ifdef DOMAIN\r\nd\n#endif\n",
};
const char* const kNames[] = {"data[3].color", "PropsArray.member", "s[1].a[2].b", "a[b].c", "a[0].c", "m[0]", "x"};
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: kestu_fuzz_shader_text_seeds <source corpus folder> <name corpus folder>\n");
        return 2;
    }
    int number = 0;
    for (const char* source : kSources)
        if (!WriteSeed(argv[1], number++, source))
            return 1;
    for (const char* name : kNames)
        if (!WriteSeed(argv[2], number++, name))
            return 1;
    return 0;
}
