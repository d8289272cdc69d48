#include "Runtime/Application/RuntimeInitialize.h"
#include <cstdio>

int main()
{
    RuntimeInitialize();
    printf("Kestu runtime started and stopped; the player and its sample content are not built yet.\n");
    RuntimeCleanup();
    return 0;
}
