#include <allegro.h>
#include <gtest/gtest.h>
#include <jpgalleg.h>

// Unit tests run without a display: the library's "none" system gives memory
// bitmaps, loading and drawing, which is all the game's logic needs.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    jpgalleg_init();
    return RUN_ALL_TESTS();
}
