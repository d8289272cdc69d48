// A directional light's shadow term for every screen pixel: the camera depth at the pixel puts
// it on its view ray (the ray to the far plane through the viewport corner, z forward), the
// cascade whose split range (or, for the stable fit, whose sphere) holds it gives the shadow-map
// position, and the map's depth comparison mixes 1 - strength (shadowed) with 1 (lit). Beyond
// the last split nothing is shadowed.
#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_ObjectToWorld;
uniform highp mat4 kestu_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
in highp vec3 in_TEXCOORD1;
out highp vec2 vs_TEXCOORD0;
out highp vec3 vs_TEXCOORD1;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_TEXCOORD1 = in_TEXCOORD1;
    gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
precision highp sampler2DShadow;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2DShadow kxlate_zcmp_ShadowMapTexture;
uniform highp mat4 kestu_CameraToWorld;
uniform highp mat4 kestu_WorldToShadow0;
uniform highp mat4 kestu_WorldToShadow1;
uniform highp mat4 kestu_WorldToShadow2;
uniform highp mat4 kestu_WorldToShadow3;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 kestu_ShadowSplitSpheres0;
uniform highp vec4 kestu_ShadowSplitSpheres1;
uniform highp vec4 kestu_ShadowSplitSpheres2;
uniform highp vec4 kestu_ShadowSplitSpheres3;
uniform highp vec4 kestu_ShadowSplitSqRadii;
uniform highp vec4 _LightShadowData;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 kestu_OrthoParams;
in highp vec2 vs_TEXCOORD0;
in highp vec3 vs_TEXCOORD1;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    highp float z = texture(_CameraDepthTexture, vs_TEXCOORD0).r;
    // Perspective: the ray scaled by the depth's linear fraction of the far plane; orthographic:
    // the ray's x and y at the linear eye depth.
    highp vec3 view = vs_TEXCOORD1 / (_ZBufferParams.x * z + _ZBufferParams.y);
    highp vec3 orthographic = vec3(vs_TEXCOORD1.xy, _ProjectionParams.y + z * (_ProjectionParams.z - _ProjectionParams.y));
    view = mix(view, orthographic, kestu_OrthoParams.w);
    highp vec4 world = kestu_CameraToWorld * vec4(view, 1.0);

    // One cascade's weight set, the first that holds the pixel; none beyond the last.
    highp vec4 inside;
#ifdef SHADOWS_SPLIT_SPHERES
    highp vec3 d0 = world.xyz - kestu_ShadowSplitSpheres0.xyz;
    highp vec3 d1 = world.xyz - kestu_ShadowSplitSpheres1.xyz;
    highp vec3 d2 = world.xyz - kestu_ShadowSplitSpheres2.xyz;
    highp vec3 d3 = world.xyz - kestu_ShadowSplitSpheres3.xyz;
    inside = vec4(lessThan(vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)), kestu_ShadowSplitSqRadii));
#else
    inside = vec4(greaterThanEqual(vec4(view.z), _LightSplitsNear)) * vec4(lessThan(vec4(view.z), _LightSplitsFar));
#endif
#ifdef SHADOWS_SINGLE_CASCADE
    inside = vec4(inside.x, 0.0, 0.0, 0.0);
#endif
    highp vec4 weights = vec4(inside.x, inside.y * (1.0 - inside.x), inside.z * (1.0 - inside.x) * (1.0 - inside.y),
        inside.w * (1.0 - inside.x) * (1.0 - inside.y) * (1.0 - inside.z));
    highp float shadowed = max(max(inside.x, inside.y), max(inside.z, inside.w));
    highp vec4 coord = (kestu_WorldToShadow0 * world) * weights.x + (kestu_WorldToShadow1 * world) * weights.y +
                       (kestu_WorldToShadow2 * world) * weights.z + (kestu_WorldToShadow3 * world) * weights.w;
    highp float lit = texture(kxlate_zcmp_ShadowMapTexture, coord.xyz);
    highp float attenuation = mix(_LightShadowData.x, 1.0, lit);
    out_Color = vec4(mix(1.0, attenuation, shadowed));
}
#endif
