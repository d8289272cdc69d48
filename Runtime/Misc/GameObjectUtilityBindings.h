// The internal calls of Object and GameObject that follow the game-object rules: adding a
// component by managed type, creating a game object, setting a tag by name, describing an object.
#pragma once

void RegisterGameObjectUtilityBindings();
