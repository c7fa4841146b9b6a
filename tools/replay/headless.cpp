/*
 * Starts the library headless, then has fatal errors reported through say_failure() and ended with
 * status EXIT_CANNOT_CHECK.
 */
#include "headless.h"

#include <cstdio>
#include <cstdlib>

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

void start_headless_drawing()
{
    start_headless();
    set_fatal_handler(setup_failed);
}
