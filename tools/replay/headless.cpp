#include "headless.h"

#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <jpgalleg.h>
#include <limits.h>
#include <unistd.h>

#include "Engine.h"
#include "platform/fatal.h"

namespace {

constexpr int EXIT_CANNOT_CHECK = 2;

// The engine lives until the program ends; held here, a leak checker sees it
// in use to the end.
Engine* started_engine = nullptr;

struct GameFault {
    std::string message;
};

[[noreturn]] void throw_fault(const char* message)
{
    throw GameFault{message};
}

[[noreturn]] void setup_failed(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    std::exit(EXIT_CANNOT_CHECK);
}

std::string program_folder()
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0)
        return ".";
    std::string path(exe, static_cast<std::size_t>(n));
    return path.substr(0, path.find_last_of('/'));
}

} // namespace

std::string absolute_path(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof(cwd)))
        return path;
    return std::string(cwd) + "/" + path;
}

Engine* start_headless_engine()
{
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    jpgalleg_init();
    if (chdir(program_folder().c_str()) != 0)
        setup_failed("Cannot find the game's folder");
    set_fatal_handler(setup_failed);
    started_engine = new Engine;
    set_fatal_handler(throw_fault);
    return started_engine;
}

void skip_drawing(Engine& engine)
{
    destroy_bitmap(engine.buf);
    engine.buf = create_bitmap(1, 1);
}

void restore_drawing(Engine& engine)
{
    destroy_bitmap(engine.buf);
    engine.buf = create_bitmap(FIELD_WIDTH, FIELD_HEIGHT);
}

namespace {

template <typename Play>
PlaybackOutcome guarded_playback(Engine& engine, Play play)
{
    PlaybackOutcome outcome;
    engine.REPLAY = true;
    try {
        outcome.result = play();
    } catch (const GameFault& fault) {
        outcome.faulted = true;
        outcome.fault = fault.message;
    }
    return outcome;
}

} // namespace

PlaybackOutcome play_back(Engine& engine)
{
    return play_back(engine, [](const Engine&) { return true; });
}

// The loop of Engine::run_unpaced(), with a look at every frame.
PlaybackOutcome play_back(Engine& engine, const FrameObserver& after_frame)
{
    return guarded_playback(engine, [&] {
        engine.init_game();
        while (engine.game_running()) {
            engine.game_frame(0, 0);
            if (!after_frame(engine))
                break;
        }
        return engine.score;
    });
}
