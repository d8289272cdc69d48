// The player's start-up stages.
#pragma once

// Stage 1, before any graphics: makes the data folder the current folder, mounts the player data
// archive "data.kestu3d" of the data folder when there is one (its files are then read before
// the folder's own; a missing or unreadable archive leaves the folder alone), and requires the
// file "globalgamemanagers" ("No GlobalGameManagers file was found at %s, quitting player!").
// False when the stage fails.
bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* applicationFolder);
