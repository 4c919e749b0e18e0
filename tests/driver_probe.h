// The probe of a driver with one mode, 640x480 at 32 bits, as the windowed and
// the headless driver have: the first call stores -1 in the count, every later
// one 0, and each gives the same table.
#pragma once

#include <gtest/gtest.h>

#include "display/display_driver.h"

inline void expect_one_mode_probe(const display_driver& d) {
    int32_t count = 7;
    display_mode* first = d.probe(&count);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(first->width, 640);
    EXPECT_EQ(first->height, 480);
    EXPECT_EQ(first->bits_per_pixel, 32);
    EXPECT_EQ(d.probe(&count), first);
    EXPECT_EQ(count, 0);
}
