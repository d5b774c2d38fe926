# Sourced by the scripts: starts a private Xvfb and exports DISPLAY, stopped by
# purgex_stop_xvfb. Keeps the tests off the user's own display.
purgex_start_xvfb() {
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    PURGEX_XVFB_PID=$!
    tries=0
    while [ ! -s "$display_file" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ] || ! kill -0 "$PURGEX_XVFB_PID" 2>/dev/null; then
            echo "Xvfb did not start" >&2
            return 1
        fi
        sleep 0.1
    done
    DISPLAY=":$(head -n 1 "$display_file")"
    export DISPLAY
    rm -f "$display_file"
}

purgex_stop_xvfb() {
    if [ -n "${PURGEX_XVFB_PID:-}" ]; then
        kill "$PURGEX_XVFB_PID" 2>/dev/null || true
        wait "$PURGEX_XVFB_PID" 2>/dev/null || true
        PURGEX_XVFB_PID=""
    fi
}

# purgex_wine_session PREFIX fresh|keep [xvfb|display]: exports the Wine settings for
# PREFIX (made afresh with "fresh", or when it is missing), starts a private Xvfb
# unless "display" is given, keeps a wineserver running and starts Wine's own
# services attached to nothing, so that they hold no caller's output pipes. All
# of it ends when the calling script exits. With PURGEX_WINE_CORE set, the
# wineserver runs pinned to that processor, where the benchmarks pin the
# programs they time: a request to a server on another processor costs several
# times more, and unevenly.
purgex_wine_session() {
    WINEPREFIX="$1"
    WINEDEBUG=-all
    WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
    tools=$(cd "$(dirname "$0")" && pwd)
    if [ "$2" = fresh ] || [ ! -f "$WINEPREFIX/system.reg" ]; then "$tools/make-prefix.sh" "$WINEPREFIX"; fi
    trap purgex_end_wine_session EXIT INT TERM
    [ "${3:-xvfb}" = display ] || purgex_start_xvfb
    if [ -n "${PURGEX_WINE_CORE:-}" ]; then taskset -c "$PURGEX_WINE_CORE" wineserver -p; else wineserver -p; fi
    wine cmd /c exit </dev/null >/dev/null 2>&1
}

purgex_end_wine_session() {
    wineserver -k 2>/dev/null || true
    purgex_stop_xvfb
}
