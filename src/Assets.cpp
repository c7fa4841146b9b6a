/*
 * Builds asset paths from one folder kept for the whole process, either set by the caller or
 * searched for on first use.
 */
#include "Assets.h"

#include <sys/stat.h>

#include "platform/paths.h"

namespace {

// An installed program lives in <prefix>/bin and its assets in
// <prefix>/share/discs.
constexpr const char* INSTALLED_ASSETS = "/../share/discs";

std::string& chosen_folder()
{
    static std::string folder;
    return folder;
}

bool holds_assets(const std::string& folder)
{
    struct stat st;
    // The background picture stands for the whole set; the other assets are not looked for.
    return stat((folder + "/" + asset_name(Asset::BACKGROUND)).c_str(), &st) == 0;
}

std::string found_folder()
{
    std::string program = program_folder();
    return holds_assets(program) ? program : program + INSTALLED_ASSETS;
}

} // namespace

const std::string& asset_folder()
{
    std::string& folder = chosen_folder();
    // Empty means not chosen yet, so a folder set before the first use prevents the search.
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
