#!/usr/bin/env bash
# Drive root discovery through varneo-invoke on fixture trees.
#   drive_discovery_session.sh <varneo-invoke> <linux|windows> <work folder> <dos-device or -> [emulator...]
# Natively: a nested duplicate under a fixture USERPROFILE is repaired; the
# tree before and after, the answers and both registries are compared with
# the golden listing. Under Wine: a drive letter G: linked to a fixture tree,
# whose "Shared drives" and "Shared Drives" reach one folder, gives one
# candidate saved in the \\?\G:\ form.
set -euo pipefail
invoke=$1
os=$2
work=$3-$$-$RANDOM
dos_device=$4
shift 4
emulator=("$@")
here=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
rm -rf "$work"
mkdir -p "$work"

if [[ $os == windows ]]; then
  [[ -n ${WINEPREFIX:-} ]] || fail "WINEPREFIX is not set"
  name="Proj-$$-$RANDOM"
  drive="$WINEPREFIX/dosdevices/g:"
  [[ -e $drive || -L $drive ]] && fail "$drive is taken"
  appdata=$("${emulator[@]}" cmd /c echo %APPDATA% | tr -d '\r')
  data=$("${emulator[@]}" winepath -u "$appdata\\site.pellmar.varneo" | tr -d '\r')
  roots="$data/project-drive-roots.json"
  target="Z:${work//\//\\}\\g"
  trap '"${emulator[@]}" "$dos_device" remove G: "$target" || true; rm -f "$drive" "$roots"; rm -rf "$work"' EXIT
  mkdir -p "$work/g/Shared drives/Team/$name/02_PRODUCTION"
  # The link resolves the letter; the definition makes the running session
  # report it.
  ln -s "$work/g" "$drive"
  "${emulator[@]}" "$dos_device" define G: "$target"
  rm -f "$roots"
  out=$(printf '{"command":"discover_project_drive_root","args":{"projectId":"P-W","projectFolderName":"%s"}}\n' "$name" |
    "${emulator[@]}" "$invoke" | tr -d '\r')
  want="ok {\"project_id\":\"P-W\",\"root_path\":\"\\\\\\\\?\\\\G:\\\\Shared drives\\\\Team\\\\$name\",\"folder_name\":\"$name\",\"exists\":true}"
  [[ $out == "$want" ]] || fail "answer: $out (want $want)"
  grep -qF "\"root_path\": \"\\\\\\\\?\\\\G:\\\\Shared drives\\\\Team\\\\$name\"" "$roots" || fail "saved: $(cat "$roots")"
  echo "one candidate through G:, saved as \\\\?\\G:\\"
  exit 0
fi

trap 'rm -rf "$work"' EXIT
profile="$work/profile"
a="$profile/Google Drive/Shared drives/Team/Films/Proj"
p="$a/Proj (1)"
mkdir -p "$a/02_PRODUCTION" "$a/04_RESOURCES" "$p/02_PRODUCTION/shots" "$p/04_RESOURCES"
printf shot >"$p/02_PRODUCTION/shots/s1.blend"
printf 'the duplicate' >"$p/04_RESOURCES/ref.png"
printf 'the real one' >"$a/04_RESOURCES/ref.png"
printf notes >"$p/04_RESOURCES/notes.txt"
data="$work/config/site.pellmar.varneo"
mkdir -p "$data"
cat >"$data/project-drive-roots.json" <<JSON
{"roots": [{"project_id": "P-1", "root_path": "$p"}]}
JSON
cat >"$data/task-file-links.json" <<JSON
{"links": [
  {"task_id": "T-1", "software_id": "blender", "software_name": "Blender", "file_path": "$p/02_PRODUCTION/shots/s1.blend", "project_id": "P-1", "project_relative_path": "02_PRODUCTION/shots/s1.blend"},
  {"task_id": "T-2", "software_id": "photoshop", "software_name": "Photoshop", "file_path": "$p/04_RESOURCES/ref.png", "project_id": "P-1", "project_relative_path": "04_RESOURCES/ref.png"}
]}
JSON

listing() { (cd "$profile" && find . -mindepth 1 -printf '%y %P\n' | LC_ALL=C sort); }
call='{"command":"discover_project_drive_root","args":{"projectId":"P-1","projectFolderName":"Proj","projectsRootFolderName":"Films"}}'
got=$(
  echo "before:"
  listing
  echo "answers:"
  {
    echo '{"command":"discover_project_drive_root","args":{"projectId":"P-1"}}'
    echo '{"command":"discover_project_drive_root","args":{"projectId":"P-9","projectFolderName":"Elsewhere","projectsRootFolderName":null}}'
    printf '%s\n%s\n' "$call" "$call"
  } | env USERPROFILE="$profile" XDG_CONFIG_HOME="$work/config" "$invoke"
  echo "after:"
  listing
  echo "bytes: $(cat "$a/02_PRODUCTION/shots/s1.blend") / $(cat "$a/04_RESOURCES/ref.png") / $(cat "$p/04_RESOURCES/ref.png")"
  echo "links:"
  cat "$data/task-file-links.json"
  echo
  echo "roots:"
  cat "$data/project-drive-roots.json"
  echo
)
got=${got//"$work"/@WORK@}
if ! diff -u "$here/drive_discovery_session.golden" - <<<"$got"; then
  fail "the session differs from drive_discovery_session.golden"
fi
echo "the nested duplicate was repaired as the golden listing shows"
