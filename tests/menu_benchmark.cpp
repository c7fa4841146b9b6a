// How long one main-menu frame's own drawing takes, headless, with the
// highlight band at its steady state of about a hundred translucent
// particles: everything of a frame except the copy to the screen and the
// wait. Run it in the build folder, next to the generated assets.

#include <allegro.h>
#include <benchmark/benchmark.h>

#include "Graphics.h"
#include "Menus.h"

namespace {

constexpr int ENTRIES = 4;
constexpr int FIRST_Y = 150;
constexpr double SPREAD = 1.5;
constexpr int HILITE_PARTICLES_PER_FRAME = 4;
// Longer than the longest particle life, so that the band is full.
constexpr int WARM_UP_FRAMES = 100;

const char names[ENTRIES][MENU_NAME_LENGTH] = {"Play", "Last Replay (Score 1234)", "Best Replay (Score 5678)", "Quit"};

int stopped_clock()
{
    return 0;
}

void menu_frame(Graphics& graphics, FONT* menu_font, BITMAP* sprite)
{
    BITMAP* buf = graphics.get_buffer();
    const int height = text_height(menu_font);
    clear_bitmap(buf);
    for (int i = 0; i < ENTRIES; ++i)
        textout_centre_ex(buf, menu_font, names[i], BUFFER_WIDTH / 2, Menus::entry_y(FIRST_Y, SPREAD, height, i),
                          TEXT_COLOUR, TRANSPARENT_BACKGROUND);
    const int band = Menus::hilite_y(FIRST_Y, SPREAD, height, 1);
    for (int i = 0; i < HILITE_PARTICLES_PER_FRAME; ++i)
        graphics.add_particle(Menus::hilite_particle(sprite, band, height));
    solid_mode();
    graphics.update_particles();
    graphics.draw_particles();
}

void BM_MenuFrame(benchmark::State& state)
{
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    DATAFILE* font_data = load_datafile("dat//font.dat");
    BITMAP* sprite = load_bitmap("gfx//hilite.bmp", nullptr);
    if (!font_data || !sprite) {
        state.SkipWithError("run in the build folder after the assets are generated");
        return;
    }
    FONT* menu_font = static_cast<FONT*>(font_data[0].dat);
    Graphics graphics(stopped_clock);
    for (int i = 0; i < WARM_UP_FRAMES; ++i)
        menu_frame(graphics, menu_font, sprite);
    for (auto _ : state)
        menu_frame(graphics, menu_font, sprite);
    state.counters["particles"] = graphics.particle_count();
    destroy_bitmap(sprite);
    unload_datafile(font_data);
}

}

BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
