// Writes the seed corpus of the description fuzz target: the descriptions of the tree (the
// presets, the described scene of the tests), each copied into the folder given as the only
// argument, and a description that sets player settings of every kind of value.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string folder = argv[1];
    const char* const sources[] = {KESTU_CONTENT_PRESETS_DIR "/minimal.json", KESTU_CONTENT_PRESETS_DIR "/sample.json",
        KESTU_CONTENT_DESCRIBED_DIR "/game.json", KESTU_CONTENT_DESCRIBED_DIR "/scenes.json"};
    int written = 0;
    for (const char* source : sources)
    {
        std::ifstream in(source, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::ofstream(folder + "/seed" + std::to_string(written++) + ".json", std::ios::binary) << text.str();
    }
    std::ofstream(folder + "/settings.json", std::ios::binary)
        << R"({"settings": {"PlayerSettings": {"companyName": "A longer company name", "productName": "P", "runInBackground": true,)"
           R"( "defaultScreenWidth": 640, "m_SupportedAspectRatios": {"4:3": false}, "bundleVersion": "2.0"}},)"
           R"( "assets": [{"name": "T", "class": "TextAsset", "text": "line\nline"}]})";
    return 0;
}
