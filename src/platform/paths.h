#ifndef DISCS_PLATFORM_PATHS_H
#define DISCS_PLATFORM_PATHS_H

#include <string>

// The folder the running program's file is in; "." when the system cannot
// tell.
std::string program_folder();

#endif
