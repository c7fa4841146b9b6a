#ifndef DISCS_SYSTEM_PATHS_H
#define DISCS_SYSTEM_PATHS_H

#include <string>

// The folder the running program's file is in; "." when the system cannot
// tell.
std::string program_folder();

#endif
