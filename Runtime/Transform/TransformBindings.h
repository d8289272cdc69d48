// The internal calls of Transform and RectTransform, and GameObject.Find (a search by hierarchy
// path).
#pragma once

void RegisterTransformBindings();
