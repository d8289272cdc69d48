// A script's group of bounding spheres whose visibility the culling pass reports back. So far
// only its life: made for a script, destroyed when the script disposes of it (or, too late,
// from the runtime's finaliser).
#pragma once

class CullingGroup
{
public:
    CullingGroup() = default;
    ~CullingGroup() = default;
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;
};

// Label Culling. Destruction accepts null and may run on any thread.
CullingGroup* CreateCullingGroup();
void DestroyCullingGroup(CullingGroup* group);
