// The folder where the application keeps data between runs: the platform's Documents folder,
// created with its missing parents when it is not there.
#pragma once
#include "Runtime/Utilities/BasicString.h"

// Label String; empty when the platform has no such folder or it cannot be created.
basic_string GetPersistentDataPath();
