// The camera layer's answers to executing command buffers, installed with the camera class.
#pragma once

void InstallCameraCommandBufferServices(bool install);
