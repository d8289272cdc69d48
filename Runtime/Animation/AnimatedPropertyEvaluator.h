// Evaluates the properties a clip animates on one object outside an animator; made and freed
// through the animation interface (label Animation).
#pragma once

class AnimatedPropertyEvaluator
{
public:
    virtual ~AnimatedPropertyEvaluator() {}
};
