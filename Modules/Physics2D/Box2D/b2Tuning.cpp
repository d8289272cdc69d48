#include "Modules/Physics2D/Box2D/b2Tuning.h"

namespace kb2
{
namespace
{
b2Tuning s_Tuning;
}

const b2Tuning& GetTuning()
{
    return s_Tuning;
}

void SetTuning(const b2Tuning& tuning)
{
    s_Tuning = tuning;
    s_Tuning.maxTranslationSquared = tuning.maxTranslation * tuning.maxTranslation;
    s_Tuning.maxRotationSquared = tuning.maxRotation * tuning.maxRotation;
}
} // namespace kb2
