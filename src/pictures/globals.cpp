/*
 * Builds the single Globals, and its Graphics with it, when Instance() is first called.
 */
#include "pictures/globals.h"

#include "pictures/graphics.h"

Globals* Globals::_instance = nullptr;

Globals* Globals::Instance()
{
    if (!_instance)
        _instance = new Globals();
    return _instance;
}

Globals::Globals()
    : theGraphics(new Graphics())
{
}

Graphics* Globals::getGraphics()
{
    return theGraphics;
}
