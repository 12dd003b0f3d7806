// The shared state starts as the program expects it.
#include <gtest/gtest.h>

#include <cstring>

#include "ZVGLOBAL.h"

// Checks the globals' initial values, which hold only if nothing earlier in the process changed
// them, and TruncCoord's conversion to the signed 16-bit range.
TEST(Globals, StartValues) {
    EXPECT_EQ(data_type, 0);
    EXPECT_EQ(AddPlotList, nullptr);
    EXPECT_EQ(iNumberOfCycles, 2);
    EXPECT_EQ(fMaxRealY, 1.5f);
    EXPECT_EQ(y_magnification, 1.0f);
    // Comparing bit patterns makes the match exact: fvmax starts tiny, about 8.4e-37, and fvmin
    // huge, about 3.4e38.
    uint32_t bits;
    std::memcpy(&bits, &fvmax, 4);
    EXPECT_EQ(bits, 0x038F6DD4u);
    std::memcpy(&bits, &fvmin, 4);
    EXPECT_EQ(bits, 0x7F7D87D7u);
    EXPECT_EQ(MaxHarm, 0.0f);
}

TEST(Globals, TruncCoordSaturates) {
    EXPECT_EQ(TruncCoord(174.9), 174);
    EXPECT_EQ(TruncCoord(-0.5), 0);
    // Rounds toward zero; floor would give -59.
    EXPECT_EQ(TruncCoord(-58.7), -58);
    EXPECT_EQ(TruncCoord(1e9), 32767);
    EXPECT_EQ(TruncCoord(-1e9), -32768);
    // Infinity clamps like 1e9, but NaN becomes 0.
    EXPECT_EQ(TruncCoord(1.0 / 0.0), 32767);
    EXPECT_EQ(TruncCoord(0.0 / 0.0), 0);
}
