#pragma once
#include <string>

// Builds a description into the data folder with the content builder's tool and makes sure the
// process has a file manager; false, logged as "<what> was not built", when the build fails.
bool BuildHostContent(const char* contentBuildTool, const std::string& dataFolder, const std::string& description, const char* what);

// The GUI's default skin ("GameSkin/GameSkin.guiskin") from a build of one script made with the
// content builder's tool, taken as the process's built-in resources; once per process. False
// (logged) when the build or its files fail.
bool UseBuiltDefaultSkin(const char* contentBuildTool);
