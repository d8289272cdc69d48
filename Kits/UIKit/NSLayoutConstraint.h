// Layout constraints as records: the kit keeps them on the views they are added to and does not
// solve them; views keep the frames they are given.
#pragma once
#include "Kits/CoreGraphics/CGGeometry.h"
#include "Kits/Foundation/NSObject.h"

enum NSLayoutAttribute : NSInteger
{
    NSLayoutAttributeNotAnAttribute = 0,
    NSLayoutAttributeLeft = 1,
    NSLayoutAttributeRight = 2,
    NSLayoutAttributeTop = 3,
    NSLayoutAttributeBottom = 4,
    NSLayoutAttributeLeading = 5,
    NSLayoutAttributeTrailing = 6,
    NSLayoutAttributeWidth = 7,
    NSLayoutAttributeHeight = 8,
};

enum NSLayoutRelation : NSInteger
{
    NSLayoutRelationLessThanOrEqual = -1,
    NSLayoutRelationEqual = 0,
    NSLayoutRelationGreaterThanOrEqual = 1,
};

class NSLayoutConstraint : public NSObject
{
    KITS_OBJC_CLASS(NSLayoutConstraint, NSObject)

public:
    // The items are not retained (the views own their constraints).
    static kits::Ref<NSLayoutConstraint> constraintWithItem(NSObject* item, NSInteger attribute, NSInteger relation, NSObject* toItem, NSInteger toAttribute, CGFloat multiplier, CGFloat constant);

    NSObject* firstItem() const { return m_FirstItem; }
    NSInteger firstAttribute() const { return m_FirstAttribute; }
    NSInteger relation() const { return m_Relation; }
    NSObject* secondItem() const { return m_SecondItem; }
    NSInteger secondAttribute() const { return m_SecondAttribute; }
    CGFloat multiplier() const { return m_Multiplier; }
    CGFloat constant() const { return m_Constant; }
    void setConstant(CGFloat constant) { m_Constant = constant; }

private:
    NSObject* m_FirstItem = nullptr;
    NSObject* m_SecondItem = nullptr;
    NSInteger m_FirstAttribute = NSLayoutAttributeNotAnAttribute;
    NSInteger m_SecondAttribute = NSLayoutAttributeNotAnAttribute;
    NSInteger m_Relation = NSLayoutRelationEqual;
    CGFloat m_Multiplier = 1;
    CGFloat m_Constant = 0;
};
