// An object's screen-space motion: where it is now under the non-jittered view-projection minus
// where it was last frame (its previous local-to-world under the previous view-projection), in
// half clip units; nothing for an object that forces no motion.
#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_ObjectToWorld;
uniform highp mat4 kestu_MatrixVP;
uniform highp mat4 _PreviousM;
uniform highp mat4 _PreviousVP;
uniform highp mat4 _NonJitteredVP;
uniform highp float _MotionVectorDepthBias;
in highp vec4 in_POSITION0;
out highp vec4 vs_CURRENT;
out highp vec4 vs_PREVIOUS;
void main()
{
    highp vec4 position = vec4(in_POSITION0.xyz, 1.0);
    highp vec4 world = kestu_ObjectToWorld * position;
    gl_Position = kestu_MatrixVP * world;
    gl_Position.z += _MotionVectorDepthBias * gl_Position.w;
    vs_CURRENT = _NonJitteredVP * world;
    vs_PREVIOUS = _PreviousVP * (_PreviousM * position);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp float _ForceNoMotion;
in highp vec4 vs_CURRENT;
in highp vec4 vs_PREVIOUS;
layout(location = 0) out highp vec4 out_Color;
void main()
{
    highp vec2 motion = (vs_CURRENT.xy / vs_CURRENT.w - vs_PREVIOUS.xy / vs_PREVIOUS.w) * 0.5;
    out_Color = _ForceNoMotion > 0.5 ? vec4(0.0) : vec4(motion, 0.0, 1.0);
}
#endif
