#include "Runtime/Utilities/ReadRandomBytes.h"
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool ReadRandomBytes(void* buffer, size_t size)
{
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fd = open("/dev/random", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size)
    {
        const ssize_t count = read(fd, out + done, size - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += size_t(count);
    }
    close(fd);
    return done == size;
}
