# Sourced by test.sh and sanitizers.sh: how many CTest entries run at once.
# A core each, and never fewer than four: most end-to-end checks wait on a
# game that runs in real time, so on a machine of two cores two entries at
# a time leave the cores idle for most of the run. The entries that keep
# cores busy say so with PROCESSORS (tests/CMakeLists.txt).
MIN_TEST_JOBS=4
test_jobs() {
  local cores
  cores=$(nproc)
  echo $((cores < MIN_TEST_JOBS ? MIN_TEST_JOBS : cores))
}
