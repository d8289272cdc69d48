// Writes the seed corpus of the HTTP response fuzz target: answers with a length, in chunks with
// extensions and trailers, until the close, after an interim answer, and without a body.
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const char* const seeds[] = {
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;name=value\r\nwiki\r\n5\r\npedia\r\n0\r\nTrailer: x\r\n\r\n",
        "HTTP/1.0 200 OK\r\nServer: kestu\r\n\r\nuntil the close",
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 301 Moved\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n",
        "HTTP/1.1 204 No Content\r\nX-Twice: a\r\nx-twice: b\r\n\r\n",
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 3\r\n\r\nwho",
    };
    int index = 0;
    for (const char* seed : seeds)
    {
        const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(index++);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            return 1;
        const std::string text = seed;
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        if (std::fclose(file) != 0 || !written)
            return 1;
    }
    return 0;
}
