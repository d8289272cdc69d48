// The spherical-harmonics shader vectors that a property sheet overrides.
#pragma once
#include "Runtime/Math/SphericalHarmonicsL2.h"

class ShaderPropertySheet;

// The default constants, each replaced by the sheet's vector of the same built-in name
// ("kestu_SHAr" ... "kestu_SHC") when the sheet has one. A null sheet gives the defaults.
SHShaderConstants GetSHShaderConstantsFromSheet(const ShaderPropertySheet* sheet);
