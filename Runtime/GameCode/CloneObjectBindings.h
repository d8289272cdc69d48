// The internal calls of Object that clone and instantiate objects.
#pragma once

void RegisterCloneObjectBindings();
