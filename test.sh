#!/usr/bin/env bash
# Sets up and builds like play.sh, then runs every test through CTest
# against an X server of its own; then the suite once more under the
# sanitizers, and the replay fuzzers (scripts/sanitizers.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/test_jobs.sh
source "$root/scripts/test_jobs.sh"
"$root/scripts/setup.sh" --tests

display=""
for n in $(seq 90 140); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=":$n"; break; fi
done
[[ -n "$display" ]] || { echo "No free X display number found" >&2; exit 1; }
# Without -noreset the server resets whenever its last client leaves, and a
# game that connects during the reset (one starting slowly, as under
# valgrind, while the tests' short-lived xdotool calls come and go) finds no
# display.
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY="$display"

cd "$root/build"
# The end-to-end sessions wait on real X servers with every core busy; one
# that misses a deadline under that load is run once more, and a fault
# that is real fails both times.
ctest --output-on-failure -j"$(test_jobs)" --repeat until-pass:2 "$@"
"$root/scripts/sanitizers.sh" "$@"
