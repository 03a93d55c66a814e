#!/usr/bin/env bash
# An avahi-daemon of our own, never on the machine's network or bus:
#   private-avahi.sh [--bus-only] DIR SERVICES COMMAND [ARG]...
# runs COMMAND inside a network namespace and a mount namespace of its own (unshare: needs
# root), where only the loopback interface exists, with multicast on. There a D-Bus system bus
# of its own listens on DIR/bus (DBUS_SYSTEM_BUS_ADDRESS points at it), and avahi-daemon, with a
# configuration of its own below DIR, announces on loopback the static services of the folder
# SERVICES (*.service files) and the host names of SERVICES/hosts. COMMAND starts once every
# service is established; its exit status is the script's. With --bus-only no avahi-daemon
# starts: a bus without it. Both daemons are ended by their process ids when COMMAND ends.
# Exit status 99, with the reason on standard error, when the namespaces or a daemon cannot
# be made to run here.
set -euo pipefail

stage_failed() {
    echo "private-avahi.sh: $*" >&2
    exit 99
}

if [ "${1:-}" != "--inside" ]; then
    [ "$(id -u)" -eq 0 ] || stage_failed "namespaces of our own need root"
    command -v unshare >/dev/null || stage_failed "unshare is not installed"
    # A fresh mount namespace's mounts are private: what is mounted there stays there.
    exec unshare --net --mount -- /bin/bash "$0" --inside "$@"
fi
shift
bus_only=""
if [ "${1:-}" = "--bus-only" ]; then
    bus_only=1
    shift
fi
dir=$(realpath -m "$1")
services=$(realpath -m "$2")
shift 2

command -v dbus-daemon >/dev/null || stage_failed "dbus-daemon is not installed"
[ -n "$bus_only" ] || [ -x /usr/sbin/avahi-daemon ] || stage_failed "avahi-daemon is not installed"
command -v ip >/dev/null || stage_failed "ip (iproute2) is not installed"

pids=()
stop_daemons() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.025; done
        kill -KILL "$pid" 2>/dev/null || true
    done
}
trap stop_daemons EXIT

ip link set lo up || stage_failed "cannot bring the namespace's loopback up"
ip link set lo multicast on || stage_failed "cannot turn multicast on on loopback"

mkdir -p "$dir/run" "$dir/avahi/services"
# avahi-daemon keeps its pid file and socket in /run/avahi-daemon, and reads its services and
# hosts from /etc/avahi: here both are folders of ours, in this mount namespace alone.
mount -t tmpfs kestrolyn-avahi-run /run || stage_failed "cannot mount a /run of our own"
cat > "$dir/avahi/avahi-daemon.conf" <<CONF
[server]
host-name=kestrolyn-test
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
disallow-other-stacks=yes
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-domain=no
[reflector]
enable-reflector=no
CONF
# Every service file and host name is logged once established.
count=0
for service in "$services"/*.service; do
    [ -e "$service" ] || continue
    cp "$service" "$dir/avahi/services/"
    count=$((count + 1))
done
: > "$dir/avahi/hosts"
if [ -f "$services/hosts" ]; then
    cp "$services/hosts" "$dir/avahi/hosts"
    count=$((count + $(grep -c '^[^#[:space:]]' "$services/hosts" || true)))
fi
mount --bind "$dir/avahi" /etc/avahi || stage_failed "cannot mount an /etc/avahi of our own"

cat > "$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile >"$dir/bus.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -S "$dir/bus" ] && break; sleep 0.025; done
[ -S "$dir/bus" ] || stage_failed "dbus-daemon did not start: $(cat "$dir/bus.log")"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus"

if [ -z "$bus_only" ]; then
    /usr/sbin/avahi-daemon --no-drop-root --no-chroot --no-rlimits --no-proc-title \
        -f "$dir/avahi/avahi-daemon.conf" >"$dir/avahi.log" 2>&1 &
    pids+=($!)
    # Ready once it has started and established (probed and announced) every service.
    ready=""
    for _ in $(seq 400); do
        if grep -q "Server startup complete" "$dir/avahi.log" &&
            [ "$(grep -c '" .*successfully established' "$dir/avahi.log")" -ge "$count" ]; then
            ready=1
            break
        fi
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.025
    done
    [ -n "$ready" ] || stage_failed "avahi-daemon did not start: $(cat "$dir/avahi.log")"
fi

status=0
"$@" || status=$?
stop_daemons
trap - EXIT
exit "$status"
