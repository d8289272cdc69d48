#pragma once

// The renderer base's internal calls ("KestuEngine.Renderer::get_sortingLayerID" and the rest).
void RegisterRendererBindings();
