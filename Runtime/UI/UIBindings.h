// The canvas module's internal calls that have their bodies here (UIRegistration lists the
// registration).
#pragma once

void RegisterUIBindings();
