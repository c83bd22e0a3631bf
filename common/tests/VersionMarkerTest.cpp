/*
 * Pins the exact text of the version keyword, dollar signs included.
 */
#include "VersionMarker.h"

#include <gtest/gtest.h>

TEST(VersionMarker, GetterReturnsVersionKeyword) {
    EXPECT_EQ(GetVersionString(), "$DVVersion: 8.1.0.1300 $");
}
