// The camera's own motion over the whole view: each pixel's world position rebuilt from the
// camera's depth texture along the ray through it (the quad's normal: the camera-space corner at
// the near plane), projected with this frame's non-jittered and last frame's view-projection.
#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_RAY;
out highp vec2 vs_UV;
void main()
{
    gl_Position = kestu_MatrixVP * vec4(in_POSITION0.xyz, 1.0);
    vs_RAY = in_NORMAL0;
    vs_UV = in_POSITION0.xy;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ProjectionParams;
uniform highp mat4 kestu_CameraToWorld;
uniform highp mat4 _PreviousVP;
uniform highp mat4 _NonJitteredVP;
in highp vec3 vs_RAY;
in highp vec2 vs_UV;
layout(location = 0) out highp vec4 out_Color;
void main()
{
    highp float depth = texture(_CameraDepthTexture, vs_UV).r;
    highp float distance = _ProjectionParams.z / (_ZBufferParams.x * depth + _ZBufferParams.y);
    highp vec3 cameraPosition = vs_RAY * (distance / vs_RAY.z);
    highp vec4 world = kestu_CameraToWorld * vec4(cameraPosition, 1.0);
    highp vec4 current = _NonJitteredVP * world;
    highp vec4 previous = _PreviousVP * world;
    out_Color = vec4((current.xy / current.w - previous.xy / previous.w) * 0.5, 0.0, 1.0);
}
#endif
