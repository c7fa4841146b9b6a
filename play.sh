#!/usr/bin/env bash
# Sets up, builds and starts the game. The game runs inside build/, which
# holds its pictures, font and music and receives its replay files.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/setup.sh"
cd "$root/build"
exec ./discs
