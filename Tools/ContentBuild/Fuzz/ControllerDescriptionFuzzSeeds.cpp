// Writes the seed corpus of the controller description fuzz target: the test descriptions, each
// copied into the folder given as the only argument.
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string folder = argv[1];
    for (const char* name : {"music.json", "checked.json"})
    {
        std::ifstream in(std::string(KESTU_CONTROLLER_TESTS_DIR "/") + name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::ofstream(folder + "/" + name, std::ios::binary) << text.str();
        if (text.str().empty())
            return 1;
    }
    return 0;
}
