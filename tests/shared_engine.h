#ifndef DISCS_TESTS_SHARED_ENGINE_H
#define DISCS_TESTS_SHARED_ENGINE_H

#include "screens/engine.h"

// The game's engine for tests that run its frames or its replay files: made
// once per test program, on first use, in the build folder where the
// assets are (after the test main has started the library).
inline Engine* shared_engine()
{
    static Engine* engine = new Engine;
    return engine;
}

#endif
