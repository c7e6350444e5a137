// The matrix shape at the lengths and pass values where its rows, columns and tail change, and its
// invariants over a sweep.
#include "MatrixGeometry.h"

#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>

namespace kalvero {
namespace {

// Checks how a text length and a pass value are turned into a matrix of rows, columns and a
// leftover tail. Known shapes pin the places where the result jumps, and sweeps check the rules
// that every shape must keep. The expected values are written as rows, columns, tail.
struct GeometryCase {
    std::int64_t length;
    std::int32_t passValue;
    MatrixShape expected;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a case as its two inputs
// instead of raw bytes.
void PrintTo(const GeometryCase& c, std::ostream* out) {
    *out << "L " << c.length << ", a " << c.passValue;
}

class MatrixGeometryTable : public testing::TestWithParam<GeometryCase> {};

TEST_P(MatrixGeometryTable, GivesTheShape) {
    const GeometryCase& c = GetParam();
    EXPECT_EQ(MatrixGeometry(c.length, c.passValue), c.expected)
        << "L = " << c.length << ", a = " << c.passValue;
}

// A step of one in the pass value can change everything: length 10111 has 34 rows at 66 but 100 at
// 67.
INSTANTIATE_TEST_SUITE_P(
    KnownShapes, MatrixGeometryTable,
    testing::Values(GeometryCase{1, 7, {1, 1, 0}}, GeometryCase{2, 200, {1, 2, 0}},
                    GeometryCase{3, 256, {1, 3, 0}}, GeometryCase{4, 1, {1, 4, 0}},
                    GeometryCase{4, 2, {2, 2, 0}}, GeometryCase{9, 1, {2, 4, 1}},
                    GeometryCase{9, 3, {3, 3, 0}}, GeometryCase{16, 101, {3, 5, 1}},
                    GeometryCase{100, 10, {10, 10, 0}}, GeometryCase{100, 1, {9, 11, 1}},
                    GeometryCase{4355, 65, {65, 67, 0}}, GeometryCase{4356, 66, {1, 4356, 0}},
                    GeometryCase{4356, 133, {1, 4356, 0}}, GeometryCase{4488, 200, {1, 4488, 0}},
                    GeometryCase{4356, 67, {66, 66, 0}}, GeometryCase{4489, 66, {1, 4489, 0}},
                    GeometryCase{4489, 67, {67, 67, 0}}, GeometryCase{10111, 1, {99, 102, 13}},
                    GeometryCase{10111, 66, {34, 297, 13}}, GeometryCase{10111, 67, {100, 101, 11}},
                    GeometryCase{10111, 256, {45, 224, 31}}, GeometryCase{4623, 66, {1, 4623, 0}}));

TEST(MatrixGeometry, InvariantsHoldOverLengthsAndPassValues) {
    // Covers every length to 5000, then every seventh. That skips 10111, which has its own test
    // below.
    for (std::int64_t length = 1; length <= 12000; length += (length < 5000 ? 1 : 7)) {
        for (std::int32_t a = 1; a <= 256; ++a) {
            const MatrixShape s = MatrixGeometry(length, a);
            ASSERT_GE(s.rows, 1);
            ASSERT_LE(s.rows, s.columns);
            ASSERT_GE(s.tail, 0);
            // With the sum checked next, this makes columns and tail the quotient and remainder of
            // length divided by rows.
            ASSERT_LT(s.tail, s.rows);
            ASSERT_EQ(s.rows * s.columns + s.tail, length) << "L = " << length << ", a = " << a;
        }
    }
}

TEST(MatrixGeometry, FullBlockStaysWithinItsRowAndColumnRange) {
    for (std::int32_t a = 1; a <= 256; ++a) {
        const MatrixShape s = MatrixGeometry(10111, a);
        // Both row limits are reached, at pass values 66 and 67.
        EXPECT_GE(s.rows, 34);
        EXPECT_LE(s.rows, 100);
        EXPECT_GE(s.columns, 101);
        EXPECT_LE(s.columns, 297);
        EXPECT_GE(s.tail, 3);
        EXPECT_LE(s.tail, 83);
    }
}

TEST(MatrixGeometry, IntegerSquareRootIsExactAtSquares) {
    for (std::int64_t w : {1LL, 2LL, 65LL, 66LL, 67LL, 46341LL, 1000000007LL}) {
        EXPECT_EQ(IntegerSquareRoot(w * w), w);
        // One below a square must round down, even for w = 1, where the root of 0 is 0. For the
        // largest w, a double cannot tell the square from its predecessor, so a plain
        // floating-point root would fail.
        EXPECT_EQ(IntegerSquareRoot(w * w - 1), w - 1);
    }
}

TEST(MatrixGeometry, RefusesAnEmptyTextOrPassValueZero) {
    EXPECT_THROW(MatrixGeometry(0, 1), std::invalid_argument);
    EXPECT_THROW(MatrixGeometry(10, 0), std::invalid_argument);
}

} // namespace
} // namespace kalvero
