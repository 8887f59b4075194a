# A desktop of the caller's own, for the end-to-end test, the shell's measurements and the README's
# screenshots (sourced; the caller sets $tool, velmora-desktop-tool, and $bus_config, the session
# bus configuration).
#   start_desktop_session xembed|sni|none   Xvfb (on a display it picks), a private session bus,
#                                      openbox, a notification server, and trayer, a
#                                      StatusNotifierWatcher or no tray at all
#   start_trayer, start_sni_watcher    a tray that comes later; each sets $tray_pid
#   watch_folders FOLDER...            a data directory whose configuration watches the folders
# Everything lives in $work and every server is ended, by its process id, when the shell exits.

# shellcheck source=test-steps.sh
. "$(dirname "${BASH_SOURCE[0]}")/test-steps.sh"
work=$(mktemp -d)
pids=()
failed=0

cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    if [ "$failed" -ne 0 ]; then
        echo "--- velmora's output ---"; cat "$work/velmora.log" 2>/dev/null || true
        echo "--- the stores ---"; cat "$work/data/"*.json 2>/dev/null || true; echo
    fi
    rm -rf "$work"
}
trap cleanup EXIT

start_desktop_session() {
    local mode=$1
    # Xvfb picks a free display itself and names it.
    mkfifo "$work/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    read -r display <"$work/display"
    export DISPLAY=":$display"
    wait_for 30 xdpyinfo || fail "Xvfb did not start"

    # A private session bus that starts no services.
    mkfifo "$work/bus-address"
    dbus-daemon --config-file="$bus_config" --nofork --print-address=3 3>"$work/bus-address" >"$work/dbus.log" 2>&1 &
    pids+=($!)
    read -r DBUS_SESSION_BUS_ADDRESS <"$work/bus-address"
    export DBUS_SESSION_BUS_ADDRESS

    openbox >"$work/openbox.log" 2>&1 &
    pids+=($!)
    wait_for 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "openbox did not start"

    "$tool" notification-server >"$work/notifications.log" 2>&1 &
    pids+=($!)
    wait_for 30 grep -q ready "$work/notifications.log" || fail "the notification server did not start"

    case "$mode" in
    xembed) start_trayer ;;
    sni) start_sni_watcher ;;
    esac

    # A home of its own.
    mkdir -p "$work/data" "$work/drop" "$work/home" "$work/config" "$work/share" "$work/cache" "$work/run"
    chmod 700 "$work/run"
    export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/share" \
        XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run" VELMORA_DATA_DIR="$work/data"
    unset VELMORA_TRAY QT_QPA_PLATFORM XDG_CURRENT_DESKTOP
    # Velmora's texts in English, whatever language this machine's user reads (numbers and dates
    # still follow the locale); a caller after another language sets LANGUAGE afterwards.
    export LANGUAGE=en
    # The update service's last check was just now, so velmora's first start sends no request for
    # the update feed out of the machine (its check is due at once in a fresh home).
    mkdir -p "$work/config/Velmora"
    printf '[General]\nlastCheck=%s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" >"$work/config/Velmora/update-service.conf"
}

# trayer, an XEmbed tray along the top edge; a trayer started before has ended.
start_trayer() {
    trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
        --transparent false >>"$work/trayer.log" 2>&1 &
    tray_pid=$!
    pids+=("$tray_pid")
    wait_for 30 sh -c "xdotool search --pid $tray_pid --class trayer" || fail "trayer did not start"
}

# A StatusNotifierWatcher with a host; the items that register with it go to $work/sni.log.
start_sni_watcher() {
    : >"$work/sni.log"
    "$tool" sni-watcher >"$work/sni.log" 2>&1 &
    tray_pid=$!
    pids+=("$tray_pid")
    wait_for 30 grep -q ready "$work/sni.log" || fail "the watcher did not start"
}

watch_folders() {
    local rules="" n=0 folder
    for folder in "$@"; do
        mkdir -p "$folder"
        n=$((n + 1))
        [ -z "$rules" ] || rules+=","
        rules+="{\"id\": \"6F1C2B9E-1111-4A4B-9C1D-2E3F4A5B6C7$n\", \"path\": \"$folder\", \"isEnabled\": true,"
        rules+=" \"minimumFileSizeKB\": 0, \"outputBehavior\": \"suffix\"}"
    done
    printf '{"rules": [%s], "hasCompletedOnboarding": true}\n' "$rules" >"$work/data/config.json"
}
