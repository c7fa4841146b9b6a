#include <gtest/gtest.h>

#include "platform/window.h"

// Unit tests run without a display.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    start_headless();
    return RUN_ALL_TESTS();
}
