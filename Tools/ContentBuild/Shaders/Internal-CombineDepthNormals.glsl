// A deferred camera's depth-normals texture from its G-buffer: the world normal of
// _CameraGBufferTexture2 (stored as n * 0.5 + 0.5) turned into view space and folded into xy as the
// depth-normals shader folds it, and the depth of _CameraDepthTexture made linear over the far
// plane, in two bytes in zw.
#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_ObjectToWorld;
uniform highp mat4 kestu_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0;
    gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraGBufferTexture2;
// The camera's world-to-camera matrix with z forward; the depth-normals view looks down -z.
uniform highp mat4 kestu_WorldToCamera;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 kestu_OrthoParams;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    highp vec3 world = texture(_CameraGBufferTexture2, vs_TEXCOORD0).xyz * 2.0 - 1.0;
    highp vec3 n = mat3(kestu_WorldToCamera) * world;
    n.z = -n.z;
    n = normalize(n);
    highp vec2 folded = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;

    highp float z = texture(_CameraDepthTexture, vs_TEXCOORD0).r;
    highp float perspective = 1.0 / (_ZBufferParams.x * z + _ZBufferParams.y);
    highp float orthographic = (_ProjectionParams.y + z * (_ProjectionParams.z - _ProjectionParams.y)) * _ProjectionParams.w;
    highp float linear = mix(perspective, orthographic, kestu_OrthoParams.w);
    highp vec2 depth = fract(vec2(1.0, 255.0) * clamp(linear, 0.0, 0.999));
    depth.x -= depth.y / 255.0;
    out_Color = vec4(folded, depth);
}
#endif
