#pragma once

// The GUI layer's internal call ("KestuEngine.GUILayer::HitTest_Injected").
void RegisterGUILayerBindings();
