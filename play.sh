#!/usr/bin/env bash
# Sets up, builds and starts the game from build/, which holds its pictures,
# font and music. The replays go to the player's data folder
# ($XDG_DATA_HOME/discs, ~/.local/share/discs), so rebuilding keeps them.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/setup.sh"
exec "$root/build/discs" "$@"
