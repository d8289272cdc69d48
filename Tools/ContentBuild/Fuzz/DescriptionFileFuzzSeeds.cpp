// Writes the seed corpus of a description fuzz target: the files KESTU_SEED_FILES names (paths
// separated by '|'), each copied under its own name into the folder given as the only argument.
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string folder = argv[1];
    const std::string files = KESTU_SEED_FILES;
    for (size_t start = 0; start < files.size();)
    {
        size_t end = files.find('|', start);
        if (end == std::string::npos)
            end = files.size();
        const std::string path = files.substr(start, end - start);
        start = end + 1;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (text.str().empty())
            return 1;
        std::ofstream(folder + "/" + path.substr(path.rfind('/') + 1), std::ios::binary) << text.str();
    }
    return 0;
}
