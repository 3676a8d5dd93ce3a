#!/usr/bin/env bash
# Runs the README's set-up exactly as written on a bare Debian: a minimal root
# made with mmdebstrap from this machine's own apt sources, entered with
# chroot as a new machine would be used (proc, sys, dev, dev/pts and a tmpfs
# on dev/shm; a network namespace of its own, so that its X servers meet no
# other; a clean environment with no locale and no display). Inside it:
#
#   1. apt-get install git          what a bare machine needs first
#   2. git clone                    this repository's HEAD, as committed
#   3. ./scripts/run.sh             without a display: one line, status 1
#   4. ./scripts/test.sh            every test
#   5. ./scripts/run.sh             with a display: the editor's window
#
# Each step's time and status is printed, and the run stops at the first
# failure, with its last lines. Takes most of an hour on two cores; not part
# of the test script.
#
#   scripts/clean-room.sh [--keep]    (as root; --keep leaves the root behind)
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
keep=0
[ "${1:-}" = --keep ] && keep=1
[ "$(id -u)" -eq 0 ] || { echo "clean-room: run as root" >&2; exit 1; }
bash "$repo/scripts/install-deps.sh" --clean-room

room=$(mktemp -d /var/tmp/malvix-clean-room.XXXXXX)
root="$room/root"
mounted=()
helper_pids=()
finish() {
  local pid i
  for pid in "${helper_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  if [ "$keep" -eq 1 ]; then echo "clean-room: the root is kept in $root"; else rm -rf "$room"; fi
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

# This machine's enabled apt sources, as files mmdebstrap pastes in.
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$f" ] && sources+=("$f")
done
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
echo "clean-room: a minimal $suite root in $root"
start=$SECONDS
mmdebstrap --quiet --variant=minbase "$suite" "$root" "${sources[@]}"
echo "clean-room: made in $((SECONDS - start)) s"

mount_in() {  # mount_in TYPE-OR-BIND SOURCE TARGET [OPTIONS]
  mkdir -p "$root/$3"
  if [ "$1" = bind ]; then mount --rbind "$2" "$root/$3"; else mount -t "$1" ${4:+-o "$4"} "$2" "$root/$3"; fi
  mounted+=("$root/$3")
}
mount_in proc proc /proc
mount_in sysfs sys /sys
mount_in bind /dev /dev
mount_in devpts devpts /dev/pts "newinstance,ptmxmode=0666"
mount_in tmpfs tmpfs /dev/shm "mode=1777"
mount_in bind "$repo" /src
echo "nameserver 10.0.2.3" >"$root/etc/resolv.conf"  # slirp4netns's resolver

# The steps, run inside as root with a clean environment.
cat >"$root/clean-room-steps.sh" <<'STEPS'
set -u
step() {
  local name=$1 expected=$2 start=$SECONDS status
  shift 2
  "$@" >"/root/step.log" 2>&1
  status=$?
  printf 'clean-room: %-34s %5d s  status %d\n' "$name" $((SECONDS - start)) "$status"
  if [ "$status" -ne "$expected" ]; then
    echo "clean-room: FAILED at '$name' (status $status, expected $expected); its last lines:"
    tail -n 30 /root/step.log
    exit 1
  fi
}
# Without a display Malvix says so in one line of its own and ends with
# status 1 (apt's and debconf's lines while installing are not its own).
no_display_line() {
  ./scripts/run.sh 2>/root/run.err
  local status=$? own
  cat /root/run.err
  own=$(grep -c '^malvix: ' /root/run.err)
  [ "$own" -eq 1 ] && grep -q '^malvix: no display' /root/run.err || return 9
  return "$status"
}
with_display() {
  Xvfb :7 -screen 0 1280x1024x24 -nolisten tcp >/root/xvfb.log 2>&1 &
  local xvfb=$! i
  for i in $(seq 50); do xdpyinfo -display :7 >/dev/null 2>&1 && break; sleep 0.1; done
  DISPLAY=:7 ./scripts/run.sh &
  local app=$!
  DISPLAY=:7 timeout 30 xdotool search --sync --onlyvisible --pid "$app" --name 'Malvix$' || return 9
  DISPLAY=:7 import -window root /root/run-with-display.png
  kill "$app"
  wait "$app"
  kill "$xvfb"
  return 0
}
cd /root
step "apt-get install git" 0 sh -c 'apt-get update -qq && apt-get install -y -qq git'
step "git clone" 0 git clone -q /src malvix
cd malvix
step "./scripts/run.sh (no display)" 1 no_display_line
step "./scripts/test.sh" 0 ./scripts/test.sh
step "./scripts/run.sh (a display)" 0 with_display
echo "clean-room: every step passed"
STEPS

# A network namespace of its own, reaching the network through slirp4netns.
unshare --net --fork --kill-child -- sleep infinity &
holder=$!
helper_pids+=("$holder")
sleep 0.5
slirp4netns --configure --mtu=65520 --disable-host-loopback "$holder" tap0 >"$room/slirp.log" 2>&1 &
helper_pids+=("$!")
sleep 1
nsenter --net="/proc/$holder/ns/net" -- \
  env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
  chroot "$root" bash /clean-room-steps.sh
