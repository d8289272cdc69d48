#include "Runtime/Math/Vector3.h"
#include <cmath>

Vector3f NormalizeByLargestComponentParts(const Vector3f& input, float* p, float* m, float epsilon)
{
    Vector3f v = input;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(v[i]) <= epsilon)
            v[i] = 0.0f;
    const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    int largest;
    if (ay > ax)
        largest = az > ay ? 2 : 1;
    else if (az > ax)
        largest = 2;
    else if (ax > 0.0f)
        largest = 0;
    else
    {
        *p = 0.0f;
        *m = 1.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }
    const int a = largest == 0 ? 1 : 0;
    const int b = largest == 2 ? 1 : 2;
    const float length = std::fabs(v[largest]);
    const float u = v[a] / length;
    const float w = v[b] / length;
    const double sum = static_cast<double>(u) * u + static_cast<double>(w) * w + 1.0;
    const float factor = static_cast<float>(1.0 / std::sqrt(sum));
    *p = factor;
    *m = length;
    Vector3f result;
    result[largest] = v[largest] < 0.0f ? -factor : factor;
    result[a] = u * factor;
    result[b] = w * factor;
    return result;
}

Vector3f NormalizeByLargestComponent(const Vector3f& v, float* reciprocalLength, float epsilon)
{
    float p, m;
    const Vector3f result = NormalizeByLargestComponentParts(v, &p, &m, epsilon);
    *reciprocalLength = p / m;
    return result;
}
