#ifndef DISCS_PLATFORM_RETRACE_H
#define DISCS_PLATFORM_RETRACE_H

// Waits for the vertical retrace where the graphics driver has a real one.
// Under X11 the library only emulates it on its timer (about 28 ms a call),
// which would hold a game below its 50 frames a second, so there it returns
// at once and the frame's own 20 ms wait does the pacing.
void wait_for_retrace();

#endif
