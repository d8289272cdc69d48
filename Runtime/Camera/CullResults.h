// The culling output of one camera for one frame: constructed empty by whoever culls, filled by
// the camera's cull, read by its render and destroyed afterwards (DeleteCullResults for results
// allocated with TempJobAlloc). So far it holds the camera's culling record.
#pragma once
#include "Runtime/Camera/CameraCullingParameters.h"
#include "Runtime/Utilities/NonCopyable.h"

class CullResults : public NonCopyable
{
public:
    CullResults() = default;
    ~CullResults() = default;

    CameraCullingParameters cullingParameters;
};
