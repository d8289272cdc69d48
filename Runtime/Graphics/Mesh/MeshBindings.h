// The mesh's internal calls ("KestuEngine.Mesh::*").
#pragma once

void RegisterMeshBindings();
