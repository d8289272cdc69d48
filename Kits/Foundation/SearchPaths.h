// Stand-in for the platform's standard user folders. They live in the application's container:
// the folder named by KESTU_CONTAINER_PATH, else "$HOME/.local/share/kestu3d" (tests set their
// own with the override). A folder is created when it is first asked for, as the system keeps
// them in place for an installed application.
#pragma once

namespace Foundation
{
enum SearchPathDirectory
{
    SearchPathLibraryDirectory = 5,
    SearchPathCachesDirectory = 13,
};

// The user-domain folder of that kind without a trailing '/'; an empty text for other kinds.
// The text stays valid until the next override.
const char* SearchPathForUserDirectory(SearchPathDirectory directory);
// Null or an empty text removes the override.
void SearchPathSetContainerOverride(const char* path);
}
