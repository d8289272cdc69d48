// The application's folders as the shell knows them.
#pragma once

// The main bundle's folder as a UTF-8 path, computed on the first call and cached for the run.
const char* GetApplicationFolderPath();
