#pragma once

void RegisterTextGeneratorBindings();
