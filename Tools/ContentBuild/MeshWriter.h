// Meshes made from a description: an asset {"name", "class": "Mesh", "mesh": {...}} whose
// geometry the builder puts into the mesh itself. "mesh" holds:
//   "vertices"     [[x, y, z], ...], at least one
//   "colors"       optional, one [r, g, b, a] of whole numbers 0 to 255 per vertex
//   "uv"           optional, one [u, v] per vertex
//   "triangles"    vertex indices, three per triangle, each below the vertex count
//   "quads"        in place of "triangles": vertex indices, four per quad (a, b, c, d), which
//                  the player draws as the triangles (a, b, c) and (a, c, d)
//   "strip"        in place of "triangles": one triangle strip of at least three vertex indices
//   "submeshes"    in place of "triangles": several triangle lists, one sub-mesh each
//   "readable"     true by default; false stores the mesh as not readable by scripts and the
//                  particle renderer
//   "compression"  0 (the default) to 3: the stored form's compression level
//   "streamed"     false by default; true puts the vertices into the stream file beside the
//                  assets ("sharedassets0.resS") and stores the mesh with its vertex layout and
//                  count, the region and no vertex bytes, not readable (the vertices live only in
//                  the device's buffers); not with compression
// The mesh's bounds are those of its vertices.
#pragma once
#include "Tools/ContentBuild/AudioClipWriter.h"
#include "Tools/ContentBuild/ContentDescription.h"

class Mesh;

// Gives the mesh its geometry; false with the problems reported.
bool WriteMeshAsset(const DescribedAsset& asset, Mesh& mesh, ContentResourceFile& streamFile, ContentDescription& description);
