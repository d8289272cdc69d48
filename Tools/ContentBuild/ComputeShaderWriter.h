// Compute shader descriptions (JSON), which --compute writes as ComputeShader assets holding one
// variant for the Metal renderer:
//
//   {"name": "Filler",
//    "constantBuffers": [{"name": "Params", "byteSize": 16,
//                         "params": [{"name": "_Scale", "type": 0, "offset": 0, "arraySize": 0, "rowCount": 1, "colCount": 1}]}],
//    "kernels": [{"name": "CSMain", "metal": "Filler.metal", "threadGroupSize": [8, 1, 1],
//                 "cbs": [{"name": "Params", "bindPoint": 0}],
//                 "textures": [{"name": "_Input", "bindPoint": 0, "samplerBindPoint": 0, "dim": 2}],
//                 "builtinSamplers": [{"sampler": 0, "bindPoint": 0}],
//                 "inBuffers": [{"name": "_Source", "bindPoint": 2}],
//                 "outBuffers": [{"name": "_Data", "bindPoint": 1}, {"name": "_Target", "bindPoint": 0, "dim": 2}]}]}
//
// "name": the asset's name (the file is "<name>.compute", '/' made '-').
// "constantBuffers": the layouts the kernels share (at most 16), each with a unique name, a byte
//   size above 0 and its members: "type" 0 float, 1 or 4 signed, 5 unsigned integer; "offset" the
//   byte offset (the member's bytes lie inside the buffer); "arraySize" 0 for a single value;
//   "rowCount" above 1 for matrices of "colCount" columns (1 and 1 when left out).
// "kernels": at least one, names unique; "metal" a Metal text (file beside the description) whose
//   kernel function is "computeMain"; "threadGroupSize" the threads of a group, x, y and z from 1
//   to 1024. The kernel's code is the text followed by x, y and z as little-endian 32-bit words.
//   "cbs" name constant buffers of the shader; "textures" ("dim" 2 when left out),
//   "builtinSamplers", "inBuffers" and "outBuffers" (a random-write texture has a "dim", a buffer
//   none) are bound by name at their bind points.
#pragma once
#include <string>
#include <vector>

class ComputeShader;

struct ComputeShaderWriteOutput
{
    // "<file>: <JSON path>: <problem>".
    std::vector<std::string> errors;
    // The file name the shader is written under, without ".compute".
    std::string name;
};

// Fills shader, which must be new, from the description file. False with the problems in output.
bool BuildComputeShaderFromFile(const std::string& path, ComputeShader& shader, ComputeShaderWriteOutput& output);
// The same from text; folder holds the Metal texts it names.
bool BuildComputeShaderFromText(const std::string& file, const std::string& folder, const std::string& text, ComputeShader& shader,
    ComputeShaderWriteOutput& output);
