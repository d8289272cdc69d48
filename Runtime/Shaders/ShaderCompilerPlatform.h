// Which shader compiler platform's programs a device renderer runs, and the form the programs of
// a built shader take for the devices here: the content builder writes them so, the OpenGL ES and
// Metal devices read them so.
//
// - Platform entries, in this order: 9 (OpenGL ES 3, renderer 11), then 14 (Metal, renderer 16).
// - OpenGL ES 3: per variant a vertex and a fragment sub-program, both of GPU program type 4.
//   The vertex sub-program's code is one GLSL ES 3.00 text: common text, then a
//   "#ifdef VERTEX" ... "#endif" block and a "#ifdef FRAGMENT" ... "#endif" block, each block
//   starting with "#version 300 es". Vertex attributes are named "in_" + the input and its
//   index ("in_POSITION0", "in_NORMAL0", "in_COLOR0", "in_TEXCOORD0" ...); uniforms carry their
//   property names ("_MainTex", "_Color", "kestu_ObjectToWorld", "kestu_MatrixVP"). The
//   fragment sub-program's code is empty: the device links the vertex sub-program's text into
//   one program of both stages. The sub-programs list no parameters (the device reads them back
//   from the linked program) but do list their channel bindings (ChannelBindings.h: channel 0 to
//   input 0, 3 to 3, 4 to 4 ...) and their channel mask (0x19 for a sprite's position, colour
//   and first texture coordinates).
// - Metal: a type-23 vertex and a type-24 fragment sub-program whose code is a Metal program blob
//   (magic 0xf00dcafe, entry "xlatMtlMain"), with full parameter and constant-buffer tables.
// - The built-in shaders "Hidden/InternalErrorShader" ("Internal-ErrorShader.shader", local ID
//   17), "Hidden/Internal-Clear" (68) and "Hidden/Internal-Colored" (69) live in "kestu default
//   resources" with "Sprites/Default", "Unlit/Color" and "Unlit/Texture" (found by name only);
//   the script mapper lists all six.
#pragma once
#include <cstdint>

// The compiler platform of renderer 0..23 (OpenGL ES 2 gives 5, OpenGL ES 3 gives 9, Metal 14);
// any other renderer gives 21, the platform no device here runs.
int32_t GetShaderCompilerPlatform(int32_t renderer);
