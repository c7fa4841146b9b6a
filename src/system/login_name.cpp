/*
 * An empty USER counts as unset, and the account is looked up by user ID.
 */
#include "system/login_name.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

std::string login_name()
{
    const char* login = std::getenv("USER");
    if (!login || !*login) {
        const passwd* entry = getpwuid(getuid());
        login = entry ? entry->pw_name : "player";
    }
    return login;
}
