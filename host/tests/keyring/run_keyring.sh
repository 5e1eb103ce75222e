#!/usr/bin/env bash
# Runs the keyring cases on private session buses: one where gnome-keyring
# owns the Secret Service, one that can start nothing. Skips (77) without
# the programs. The person's own keyring and configuration are never used.
set -u
bin=$1
for p in dbus-run-session dbus-daemon gnome-keyring-daemon secret-tool; do
  command -v "$p" >/dev/null || { echo "$p is not installed: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

status=0
dbus-run-session -- bash -c '
  printf "test-password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
  exec "$0" --gtest_filter="WithService.*"' "$bin" || status=1

# A bus with no service folders: nothing owns org.freedesktop.secrets.
cat >"$work/bare.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work/run</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-run-session --config-file="$work/bare.conf" -- "$bin" --gtest_filter="WithoutService.*" || status=1
exit $status
