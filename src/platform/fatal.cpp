#include "platform/fatal.h"

#include <allegro.h>
#include <cstdlib>
#include <xalleg.h>

namespace {
FatalHandler fatal_handler = nullptr;
}

void set_fatal_handler(FatalHandler handler)
{
    fatal_handler = handler;
}

void fatal(const char* message)
{
    if (fatal_handler)
        fatal_handler(message);
    alert(message);
    allegro_exit();
    std::exit(EXIT_CANNOT_START);
}

void alert(const char* message)
{
    notice(message);
    // Without a display the library would print it again, on standard
    // output.
    if (_xwin.display)
        allegro_message("%s\n", message);
}
