#include "Runtime/Input/GameControllers.h"

void GetControllerNames(dynamic_array<basic_string>& names)
{
    // The controller framework is not present on this platform: no controller is connected.
    names.clear();
}
