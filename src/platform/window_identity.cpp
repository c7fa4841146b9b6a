#include "platform/window_identity.h"

#include <allegro.h>
#include <xalleg.h>

// Made by the asset generator with the desktop's icons.
#include "icons/discs.xpm"

// The library keeps the X11 window's icon here, as XPM data; it is not in
// its headers.
extern "C" void* allegro_icon;

namespace {

constexpr const char* WINDOW_CLASS = "discs";

} // namespace

void name_window_for_desktop()
{
    allegro_icon = const_cast<char**>(discs_icon_xpm);
    xwin_set_window_name(WINDOW_CLASS, WINDOW_CLASS);
}
