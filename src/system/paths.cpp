/*
 * Resolves Linux's /proc/self/exe link and drops the last path component to get the folder.
 */
#include "system/paths.h"

#include <filesystem>
#include <system_error>

std::string program_folder()
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? "." : program.parent_path().string();
}
