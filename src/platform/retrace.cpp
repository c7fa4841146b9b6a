/*
 * Waits on vsync only outside X11 and with a graphics driver.
 */
#include "platform/retrace.h"

#include <allegro.h>

void wait_for_retrace()
{
#ifdef SYSTEM_XWINDOWS
    if (system_driver && system_driver->id == SYSTEM_XWINDOWS)
        return;
#endif
    if (gfx_driver)
        vsync();
}
