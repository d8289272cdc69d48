// Stand-in for the platform's main bundle: where the application's files live.
#pragma once

namespace Foundation
{
// The main bundle's folder as a UTF-8 path without a trailing '/'. It is the folder of the
// running executable unless the environment variable KESTU_BUNDLE_PATH or the override below
// names another one. Computed on first use; the text stays valid until the next override.
const char* BundleMainPath();
// Tests pose as an installed application; null or an empty text removes the override.
void BundleSetMainPathOverride(const char* path);
}
