// The internal calls of KestuEngine.Material.
#pragma once

void RegisterMaterialBindings();
