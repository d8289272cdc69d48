#pragma once

// The GUI's default skin ("GameSkin/GameSkin.guiskin") from a build of one script made with the
// content builder's tool, taken as the process's built-in resources; once per process. False
// (logged) when the build or its files fail.
bool UseBuiltDefaultSkin(const char* contentBuildTool);
