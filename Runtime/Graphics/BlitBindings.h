// The script interface's blits: "KestuEngine.Graphics::Blit2" and
// "KestuEngine.Graphics::Internal_BlitMaterial".
#pragma once

void RegisterBlitBindings();
