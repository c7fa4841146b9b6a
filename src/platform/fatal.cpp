#include "platform/fatal.h"

#include <allegro.h>
#include <cstdio>
#include <cstdlib>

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
    allegro_message("%s\n", message);
    allegro_exit();
    std::exit(1);
}

void notice(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
}
