#!/usr/bin/env bash
# File-system calls of one Drive root discovery over a profile whose Google
# Drive folder lists N shared drives (default 1000), none holding the Project:
# the calls of the whole varneo-invoke run (strace -f -c, file calls and
# directory reads) minus those of the same call with an empty profile (the
# fixed cost of start-up and the registry files), against the minimum: one
# test per tried path and one listing per shared-drives folder. Prints the
# ratio (target: at most 1.5).
# Usage: bench/drive_discovery.sh [N]   (after a linux build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
invoke="$root/build/linux/tests/tools/varneo-invoke"
[[ -x $invoke ]] || { echo "build first: cmake --build --preset linux --target varneo-invoke" >&2; exit 1; }
command -v strace >/dev/null || { echo "strace is missing (scripts/deps installs it)" >&2; exit 1; }
drives=${1:-1000}

work=$(mktemp -d /tmp/varneo-bench-discovery-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/empty" "$work/config"
shared="$work/profile/Google Drive/Shared drives"
for ((i = 0; i < drives; i++)); do mkdir -p "$shared/$(printf 'Drive %04d' "$i")/Films"; done

call='{"command":"discover_project_drive_root","args":{"projectId":"P-1","projectFolderName":"Proj","projectsRootFolderName":"Films"}}'
# The calls counted by strace's summary for one run with the given profile.
file_calls() {
  local out="$work/strace.$RANDOM"
  echo "$call" | env USERPROFILE="$1" XDG_CONFIG_HOME="$work/config" \
    strace -f -c -o "$out" -e trace=%file,getdents64 "$invoke" >"$work/answer"
  grep -qx 'ok null' "$work/answer" || { echo "unexpected answer: $(cat "$work/answer")" >&2; exit 1; }
  awk '$NF == "total" { print $4 }' "$out"
}

fixed=$(file_calls "$work/empty")
full=$(file_calls "$work/profile")
search=$((full - fixed))
# One base ("Google Drive"); its places: itself, "My Drive", "Mon Drive" and
# every shared drive, each tried inside the Projects Root and directly.
tries=$((2 * (3 + drives)))
listings=4
minimum=$((tries + listings))
awk -v n="$drives" -v s="$search" -v m="$minimum" -v t="$tries" -v l="$listings" -v f="$fixed" 'BEGIN {
  printf "discovery over %d shared drives: %d file-system calls beyond the %d of start-up and registries\n", n, s, f
  printf "minimum %d (%d tried paths, %d shared-drives listings); ratio %.3f (target <= 1.5)\n", m, t, l, s / m
}'
