// Meshes made from a description: an asset {"name", "class": "Mesh", "mesh": {...}} whose
// geometry the builder puts into the mesh itself. "mesh" holds:
//   "vertices"     [[x, y, z], ...], at least one
//   "colors"       optional, one [r, g, b, a] of whole numbers 0 to 255 per vertex
//   "uv"           optional, one [u, v] per vertex
//   "triangles"    vertex indices, three per triangle, each below the vertex count
//   "compression"  0 (the default) to 3: the stored form's compression level
// The mesh's bounds are those of its vertices.
#pragma once
#include "Tools/ContentBuild/ContentDescription.h"

class Mesh;

// Gives the mesh its geometry; false with the problems reported.
bool WriteMeshAsset(const DescribedAsset& asset, Mesh& mesh, ContentDescription& description);
