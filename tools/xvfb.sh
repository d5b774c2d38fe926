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
