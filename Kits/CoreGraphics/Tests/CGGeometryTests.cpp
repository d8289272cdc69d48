#include <gtest/gtest.h>
#include <cmath>
#include "Kits/CoreGraphics/CGGeometry.h"

TEST(CGGeometry, RectUnionAndEquality)
{
    EXPECT_EQ(CGRectMake(0, 0, 30, 40), CGRectUnion(CGRectMake(0, 0, 10, 10), CGRectMake(20, 30, 10, 10)));
    EXPECT_EQ(CGRectMake(5, 5, 1, 1), CGRectUnion(CGRectZero, CGRectMake(5, 5, 1, 1)));
    EXPECT_TRUE(CGRectEqualToRect(CGRectMake(10, 10, -10, -10), CGRectMake(0, 0, 10, 10)));
    EXPECT_EQ(30.0, CGRectGetMaxX(CGRectMake(30, 0, -10, 5)));
    EXPECT_EQ(20.0, CGRectGetMinX(CGRectMake(30, 0, -10, 5)));
}

TEST(CGGeometry, TransformsRotateConcatenateAndInvert)
{
    const CGAffineTransform quarter = CGAffineTransformMakeRotation(M_PI / 2);
    const CGPoint rotated = CGPointApplyAffineTransform(CGPointMake(1, 0), quarter);
    EXPECT_NEAR(0.0, rotated.x, 1e-12);
    EXPECT_NEAR(1.0, rotated.y, 1e-12);

    const CGAffineTransform moveThenScale = CGAffineTransformConcat(CGAffineTransformMakeTranslation(1, 2), CGAffineTransformMakeScale(2, 3));
    EXPECT_EQ(CGPointMake(4, 9), CGPointApplyAffineTransform(CGPointMake(1, 1), moveThenScale));

    const CGAffineTransform back = CGAffineTransformConcat(moveThenScale, CGAffineTransformInvert(moveThenScale));
    EXPECT_NEAR(1.0, back.a, 1e-12);
    EXPECT_NEAR(0.0, back.tx, 1e-12);
    EXPECT_NEAR(0.0, back.ty, 1e-12);
    // A singular transform comes back unchanged.
    EXPECT_EQ(CGAffineTransformMakeScale(0, 1), CGAffineTransformInvert(CGAffineTransformMakeScale(0, 1)));
    EXPECT_TRUE(CGAffineTransformIsIdentity(CGAffineTransformIdentity));
}
