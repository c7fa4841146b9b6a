/*
 * Finds the game's asset folder by looking for the background picture near the running program,
 * and builds each asset's path from it. The folder is kept in one static string, which
 * asset_folder() fills when it is empty and set_asset_folder() replaces.
 */
#include "pictures/assets.h"

#include <sys/stat.h>

#include "build_config.h"
#include "system/paths.h"

namespace {

std::string& chosen_folder()
{
    static std::string folder;
    return folder;
}

bool holds_assets(const std::string& folder)
{
    struct stat st;
    return stat((folder + "/" + asset_name(Asset::BACKGROUND)).c_str(), &st) == 0;
}

// The build tree, the package's folder, a prefix's share; the last when
// none holds them, for the messages to name.
std::string found_folder()
{
    const std::string program = program_folder();
    for (const std::string& folder : {program, program + "/" + PACKAGED_ASSETS_FROM_EXECUTABLE})
        if (holds_assets(folder))
            return folder;
    return program + "/" + INSTALLED_ASSETS_FROM_EXECUTABLE;
}

} // namespace

const std::string& asset_folder()
{
    std::string& folder = chosen_folder();
    // Empty stands for not yet looked for, so setting an empty folder starts the search again.
    if (folder.empty())
        folder = found_folder();
    return folder;
}

void set_asset_folder(const std::string& folder)
{
    chosen_folder() = folder;
}

std::string asset_path(Asset asset)
{
    return asset_folder() + "/" + asset_name(asset);
}

bool assets_beside_program()
{
    return asset_folder() == program_folder();
}
