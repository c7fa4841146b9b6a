#ifndef DISCS_SYSTEM_LOGIN_NAME_H
#define DISCS_SYSTEM_LOGIN_NAME_H

#include <string>

// The player's login name: $USER, else the system's account name, else
// "player".
std::string login_name();

#endif
