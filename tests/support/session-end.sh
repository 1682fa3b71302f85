# Shell functions of the test launchers (sourced, never run): the end of a session, which makes sure
# that nothing of it stays on the machine before its folder goes.
#
# A session's processes are those whose environment names its folder: a launcher hands its command
# the folder (HOME, XDG_RUNTIME_DIR, TMPDIR, the bus's address) and every process started under it
# inherits that, the daemons that fork away from it too. A launcher therefore exports nothing that
# names its folder in its own shell, only in the command's (a subshell that execs it), or it would
# count its own helpers here.

# session_processes FOLDER: the process ids whose environment names FOLDER, one a line.
session_processes() {
  grep -lsF -e "$1" /proc/[0-9]*/environ 2>/dev/null | sed -n 's|^/proc/\([0-9]*\)/environ$|\1|p' || true
}

# session_mounts FOLDER: the mount points at or under FOLDER, deepest first, one a line.
session_mounts() {
  awk -v folder="$1" '$5 == folder || index($5, folder "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

# session_wait FOLDER SECONDS: waits until no process of the session is left, at most SECONDS.
session_wait() {
  _until=$(($(date +%s) + $2))
  while [ -n "$(session_processes "$1")" ] && [ "$(date +%s)" -lt "$_until" ]; do
    sleep 0.1
  done
}

# end_session NAME FOLDER: waits up to 30 s (TRELBO_SESSION_GRACE seconds when set) for the
# session's processes to end by themselves (a process asked to stop as its parent ended may still
# be on its way out), then names each one
# left, kills it, names each mount left under FOLDER and unmounts it, and removes FOLDER. NAME is the
# launcher that speaks. Status 1 when anything was left or FOLDER could not be removed.
end_session() {
  _name=$1
  _folder=$2
  _left=0
  session_wait "$_folder" "${TRELBO_SESSION_GRACE:-30}"
  for _pid in $(session_processes "$_folder"); do
    _command=$({ tr '\0' ' ' <"/proc/$_pid/cmdline"; } 2>/dev/null) || continue
    [ -n "$_command" ] || continue
    echo "$_name: a process of the test was left running: $_command(pid $_pid)" >&2
    kill -KILL "$_pid" 2>/dev/null || true
    _left=1
  done
  session_wait "$_folder" 30
  for _mount in $(session_mounts "$_folder"); do
    _type=$(awk -v point="$_mount" '$5 == point { for (i = 7; i <= NF; i++) if ($i == "-") { print $(i + 1); exit } }' \
      /proc/self/mountinfo)
    echo "$_name: a mount of the test was left: $_mount ($_type)" >&2
    umount -l "$_mount" 2>/dev/null || fusermount3 -u -z "$_mount" 2>/dev/null || fusermount -u -z "$_mount" 2>/dev/null \
      || echo "$_name: could not unmount $_mount" >&2
    _left=1
  done
  if ! rm -rf "$_folder" 2>/dev/null; then
    echo "$_name: could not remove $_folder" >&2
    _left=1
  fi
  return "$_left"
}

# end_session_on_exit NAME FOLDER [STOP]: ends the session (end_session) when the launcher exits,
# however it exits (an interrupt or a stop request included), after running the function STOP when
# given (it stops the launcher's own helpers: an X server, a bus), with the launcher's status as its
# argument. The launcher exits with its command's status, or 1 when that was 0 and the session left
# something behind.
end_session_on_exit() {
  _session_name=$1
  _session_folder=$2
  _session_stop=${3:-}
  trap _session_exit EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

_session_exit() {
  _status=$?
  trap - EXIT
  if [ -n "$_session_stop" ]; then
    "$_session_stop" "$_status"
  fi
  if ! end_session "$_session_name" "$_session_folder" && [ "$_status" -eq 0 ]; then
    _status=1
  fi
  exit "$_status"
}
