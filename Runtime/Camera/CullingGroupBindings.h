// The internal calls of KestuEngine.CullingGroup.
#pragma once

void RegisterCullingGroupBindings();
