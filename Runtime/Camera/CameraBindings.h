#pragma once

// The camera's internal calls ("KestuEngine.Camera::get_nearClipPlane" and the rest).
void RegisterCameraBindings();
