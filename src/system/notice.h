#ifndef DISCS_SYSTEM_NOTICE_H
#define DISCS_SYSTEM_NOTICE_H

// A problem the game goes on from, said on standard error. Those the player
// must see in a window too are alert()s (platform/fatal.h).
void notice(const char* message);

#endif
