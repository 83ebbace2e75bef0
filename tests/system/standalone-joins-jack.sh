#!/bin/bash
# The Standalone app joins a JACK graph: a JACK server runs on its dummy back end (no sound
# card needed), the app starts with JACK chosen in its audio settings, and its two inputs and
# two outputs must appear among the server's ports.
#
#   tests/system/standalone-joins-jack.sh PATH/TO/ORLENTA
#
# Needs jackd and jack_lsp (Debian's jackd2) and a display (without DISPLAY the script runs
# itself again under xvfb-run). The server has a name of its own, so a JACK server the user runs is
# never touched. With SCREENSHOT set, and the display an Xvfb writing its screen to the folder
# XVFB_FBDIR (-fbdir), the screen is copied to SCREENSHOT (XWD) once the app has drawn.
set -euo pipefail

APP=${1:?usage: standalone-joins-jack.sh PATH/TO/ORLENTA}
[ -z "${DISPLAY:-}" ] && exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
for tool in jackd jack_lsp; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (Debian's jackd2; scripts/setup.sh installs it)"; exit 1; }
done

WORK=$(mktemp -d)
server="" app=""
# Ends a process, by force when it has not gone 5 s after being asked: a wait on a process
# that ignores the request would otherwise hang the test until ctest's own time limit.
stop() {
    kill "$1" 2>/dev/null || return 0
    local tries=50
    while kill -0 "$1" 2>/dev/null && [ $tries -gt 0 ]; do sleep 0.1; tries=$((tries - 1)); done
    if kill -0 "$1" 2>/dev/null; then
        echo "$2 did not end within 5 s of SIGTERM"
        kill -9 "$1" 2>/dev/null || true
    fi
    wait "$1" 2>/dev/null || true
}
cleanup() {
    local status=$?
    [ -n "$app" ] && stop "$app" "the app"
    [ -n "$server" ] && stop "$server" "the JACK server"
    rm -rf "$WORK"
    exit $status
}
trap cleanup EXIT

# The app's settings live in ~/.config/ORLENTA.settings; a home of its own chooses JACK, with
# the server's own client ("system", the dummy back end's ports) on both sides.
export HOME="$WORK/home"
mkdir -p "$HOME/.config"
cat >"$HOME/.config/ORLENTA.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
</PROPERTIES>
SETTINGS

export JACK_DEFAULT_SERVER="orlenta-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$WORK/jackd.log" 2>&1 &
server=$!

wait_for() { # seconds, command...
    local tries=$(($1 * 10)); shift
    while [ $tries -gt 0 ]; do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; tries=$((tries - 1)); done
    return 1
}
if ! wait_for 10 timeout 5 jack_lsp; then
    echo "the JACK server did not start:"; cat "$WORK/jackd.log"; exit 1
fi

"$APP" >"$WORK/app.log" 2>&1 &
app=$!

# Each jack_lsp is bounded: a client stuck connecting to a busy server would hang the test.
lsp() { timeout 5 jack_lsp "$@"; }
has_ports() { [ "$(lsp 2>/dev/null | grep -c '^ORLENTA:')" -ge 4 ]; }
if ! wait_for 30 has_ports; then
    echo "ORLENTA registered no ports with the JACK server. Ports:"; lsp || true
    echo "app output:"; tail -n 20 "$WORK/app.log"
    exit 1
fi

ports=$(lsp | grep '^ORLENTA:' | sort | tr '\n' ' ')
echo "ORLENTA's ports in the JACK graph: $ports"
expected="ORLENTA:in_1 ORLENTA:in_2 ORLENTA:out_1 ORLENTA:out_2 "
[ "$ports" = "$expected" ] || { echo "expected: $expected"; exit 1; }

if [ -n "${SCREENSHOT:-}" ]; then
    sleep 3
    cp "${XVFB_FBDIR:?SCREENSHOT needs XVFB_FBDIR}/Xvfb_screen0" "$SCREENSHOT"
    echo "screen copied to $SCREENSHOT"
fi
