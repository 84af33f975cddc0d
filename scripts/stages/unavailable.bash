# Sourced by the stages: a stage whose tools are missing skips with a
# message, except under CI (CI=true), where a skipped stage would pass
# untested and so fails instead.
#   unavailable STAGE WHAT [HINT]   HINT (how to install) shows when skipping
unavailable() {
  if [ "${CI:-}" = true ]; then
    echo "$1: $2" >&2
    exit 1
  fi
  echo "$1: SKIPPED, $2${3:+ ($3)}"
  exit 0
}
