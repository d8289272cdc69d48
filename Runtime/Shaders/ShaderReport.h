// The boot configuration's "shader-report": the player prints what became of its shaders (each
// shader the script mapper lists, the error shader, the variants warmed up).
#pragma once

bool IsShaderReportRequested();
