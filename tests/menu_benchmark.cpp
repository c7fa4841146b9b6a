// How long one main-menu frame's own drawing takes, headless, with the
// highlight band at its steady state of about a hundred translucent
// particles: everything of a frame except the copy to the screen and the
// wait. Run it in the build folder, next to the generated assets (the
// menu's constructor ends the run when they are missing).

#include <allegro.h>
#include <benchmark/benchmark.h>

#include "pictures/globals.h"
#include "pictures/graphics.h"
#include "screens/menus.h"
#include "platform/window.h"

namespace {

constexpr int ENTRIES = 4;
constexpr int FIRST_Y = 150;
constexpr double SPREAD = 1.5;
constexpr int SELECTED = 1;
// Longer than the longest particle life, so that the band is full.
constexpr int WARM_UP_FRAMES = 100;

const char names[ENTRIES][MENU_NAME_LENGTH] = {"Play", "Last Replay (Score 1234)", "Best Replay (Score 5678)", "Quit"};

// The menu's drawing and everything Graphics::update() does but the
// overlay; the screens' loop then copies the frame to the screen and waits.
void menu_frame(Menus& menus, Graphics& graphics)
{
    menus.draw_frame(ENTRIES - 1, FIRST_Y, SPREAD, names, SELECTED);
    graphics.update_particles();
    graphics.draw_particles();
}

void BM_MenuFrame(benchmark::State& state)
{
    start_headless();
    Menus menus;
    Graphics& graphics = *Globals::Instance()->getGraphics();
    for (int i = 0; i < WARM_UP_FRAMES; ++i)
        menu_frame(menus, graphics);
    for (auto _ : state)
        menu_frame(menus, graphics);
    state.counters["particles"] = graphics.particle_count();
}

}

BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
