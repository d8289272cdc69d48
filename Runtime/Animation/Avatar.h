// The avatar asset: the AvatarConstant that maps an animator's hierarchy onto a skeleton (and,
// for a humanoid, onto a Human), and the list of animators using it. The constant is built at run
// time into the avatar's own allocator (after ResetConstant) and handed over (SetBuiltAvatar); the
// avatar keeps it until it is reset or the avatar goes away. Its users hear of every change
// ("OnDidModifyAvatar") and let go of the constant before it is freed.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectLinkList.h"

namespace sorvel
{
struct AvatarConstant;
}

class Avatar : public NamedObject
{
    REGISTER_CLASS(Avatar, NamedObject);

public:
    Avatar(MemLabelId label, ObjectCreationMode mode);
    ~Avatar() override;

    // Null while the avatar has none.
    const sorvel::AvatarConstant* GetAvatarConstant() const { return m_Avatar; }
    // A human part whose skeleton has nodes.
    bool IsHuman() const;

    // Drops the constant (its users hear of it first) and empties its allocator.
    void ResetConstant();
    // The allocator a constant is built into.
    sorvel::memory::ChainedAllocator& GetConstantAllocatorForBuilding() { return m_Allocator; }
    // The constant built into that allocator since the last reset; the users rebind to it.
    void SetBuiltAvatar(sorvel::AvatarConstant* constant, uint32_t avatarSize);
    uint32_t GetAvatarSize() const { return m_AvatarSize; }

    ObjectLinkList& GetUsers() { return m_Users; }

    void CleanupBeforeDestroy() override;

private:
    sorvel::memory::ChainedAllocator m_Allocator;
    sorvel::AvatarConstant* m_Avatar;
    uint32_t m_AvatarSize;
    ObjectLinkList m_Users;
};
