# The steps every desktop test script is written in (sourced): a failure ends the test, a pass is
# one line, and waiting is polling with a deadline. A script sets `failed=0` and reads it in its
# clean-up to tell what to show.

fail() { echo "FAIL: $*"; failed=1; exit 1; }
pass() { echo "ok: $*"; }

# Runs the command until it succeeds, for at most $1 seconds.
wait_for() {
    local seconds=$1; shift
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}
