#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"

IMPLEMENT_REGISTER_CLASS(Avatar, 90);

namespace
{
constexpr size_t kConstantBlockSize = 16 * 1024;
}

Avatar::Avatar(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Allocator(kConstantBlockSize, label), m_Avatar(nullptr), m_AvatarSize(0),
      m_Users(this, MemLabelIdentifier::DynamicArray)
{
}

Avatar::~Avatar() = default;

bool Avatar::IsHuman() const
{
    return m_Avatar != nullptr && sorvel::HasHumanSkeleton(*m_Avatar);
}

void Avatar::ResetConstant()
{
    // The animators drop their data set, which points into the constant, before it goes.
    m_Avatar = nullptr;
    m_AvatarSize = 0;
    m_Users.SendMessage(kOnDidModifyAvatar);
    m_Allocator.Reset();
}

void Avatar::SetBuiltAvatar(sorvel::AvatarConstant* constant, uint32_t avatarSize)
{
    m_Avatar = constant;
    m_AvatarSize = constant != nullptr ? avatarSize : 0;
    m_Users.SendMessage(kOnDidModifyAvatar);
}

void Avatar::CleanupBeforeDestroy()
{
    ResetConstant();
    m_Users.Clear();
    NamedObject::CleanupBeforeDestroy();
}
