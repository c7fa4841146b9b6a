#include "headless.h"

#include <cstdio>
#include <cstdlib>

#include "screens/engine.h"
#include "platform/fatal.h"
#include "platform/window.h"
#include "replay_manual.h"

namespace {

[[noreturn]] void setup_failed(const char* message)
{
    say_failure(message);
    std::exit(EXIT_CANNOT_CHECK);
}

} // namespace

std::unique_ptr<Engine> start_headless_engine()
{
    start_headless();
    set_fatal_handler(setup_failed);
    return std::make_unique<Engine>();
}
