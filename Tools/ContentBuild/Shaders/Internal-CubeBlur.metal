// A box blur of a cube face at level _Level: (2r + 1)^2 taps, r = _Radius (0 to 8), stepping
// 2 x _Texel x _Scale along the face's two axes.
#include <metal_stdlib>
using namespace metal;
#ifdef VERTEX
struct KestuPerDraw
{
    float4x4 kestu_ObjectToWorld;
};
struct VGlobals
{
    float4x4 kestu_MatrixVP;
};
struct Attributes
{
    float4 position [[attribute(0)]];
    float3 texcoord0 [[attribute(1)]];
};
struct Varyings
{
    float4 position [[position]];
    float3 texcoord0;
};
vertex Varyings xlatMtlMain(Attributes in [[stage_in]], constant VGlobals& globals [[buffer(0)]], constant KestuPerDraw& perDraw [[buffer(1)]])
{
    Varyings out;
    out.texcoord0 = in.texcoord0;
    out.position = globals.kestu_MatrixVP * (perDraw.kestu_ObjectToWorld * float4(in.position.xyz, 1.0));
    return out;
}
#endif
#ifdef FRAGMENT
struct Varyings
{
    float4 position [[position]];
    float3 texcoord0;
};
struct FGlobals
{
    float _Texel;
    float _Level;
    float _Scale;
    float _Radius;
};
fragment float4 xlatMtlMain(Varyings in [[stage_in]], constant FGlobals& globals [[buffer(0)]], texturecube<float> _MainTex [[texture(0)]],
    sampler sampler_MainTex [[sampler(0)]])
{
    const float3 d = in.texcoord0;
    const float3 m = abs(d);
    // The face's two axes: the ones other than its major one.
    float3 u, v;
    if (m.x >= m.y && m.x >= m.z)
    {
        u = float3(0.0, 1.0, 0.0);
        v = float3(0.0, 0.0, 1.0);
    }
    else if (m.y >= m.z)
    {
        u = float3(1.0, 0.0, 0.0);
        v = float3(0.0, 0.0, 1.0);
    }
    else
    {
        u = float3(1.0, 0.0, 0.0);
        v = float3(0.0, 1.0, 0.0);
    }
    const float step = 2.0 * globals._Texel * globals._Scale;
    const int r = int(clamp(globals._Radius, 0.0, 8.0) + 0.5);
    float4 sum = float4(0.0);
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x)
            sum += _MainTex.sample(sampler_MainTex, d + (float(x) * u + float(y) * v) * step, level(globals._Level));
    return sum / float((2 * r + 1) * (2 * r + 1));
}
#endif
