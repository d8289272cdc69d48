#include "Runtime/Director/DirectorManager.h"

DirectorManager& GetDirectorManager()
{
    static DirectorManager s_DirectorManager;
    return s_DirectorManager;
}
