#include "Kits/UIKit/NSLayoutConstraint.h"

KITS_OBJC_IMPLEMENT_CLASS(NSLayoutConstraint, nullptr)

kits::Ref<NSLayoutConstraint> NSLayoutConstraint::constraintWithItem(NSObject* item, NSInteger attribute, NSInteger relation, NSObject* toItem, NSInteger toAttribute, CGFloat multiplier, CGFloat constant)
{
    kits::Ref<NSLayoutConstraint> constraint = kits::New<NSLayoutConstraint>();
    constraint->m_FirstItem = item;
    constraint->m_FirstAttribute = attribute;
    constraint->m_Relation = relation;
    constraint->m_SecondItem = toItem;
    constraint->m_SecondAttribute = toAttribute;
    constraint->m_Multiplier = multiplier;
    constraint->m_Constant = constant;
    return constraint;
}
