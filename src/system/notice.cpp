/*
 * Writes the message to standard error, percent signs and all, plus a newline.
 */
#include "system/notice.h"

#include <cstdio>

void notice(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
}
