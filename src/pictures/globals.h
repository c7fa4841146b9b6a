#ifndef DISCS_PICTURES_GLOBALS_H
#define DISCS_PICTURES_GLOBALS_H

class Graphics;

// The process-wide services of the menu. Created on first use, which must
// come after the colour depth and graphics mode are set, since the frame
// service's buffer takes the depth current at that moment. Never destroyed.
class Globals {
public:
    static Globals* Instance();

    Globals(const Globals&) = delete;
    Globals& operator=(const Globals&) = delete;

    Graphics* getGraphics();

private:
    Globals();

    static Globals* _instance;

    Graphics* theGraphics;
};

#endif
