// Game controllers of the platform's controller framework, loaded at run time. Answered by the
// platform layer (PlatformDependent/).
#pragma once
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

// Empties names and appends one name per connected controller.
void GetControllerNames(dynamic_array<basic_string>& names);
