# Sourced by the test scripts that need tools this machine may lack.

# Reports that the tests named by $1 cannot run, for the reason $2. Under
# CI=true, where tests/install_deps.sh has installed everything, that ends
# the script with status 1; elsewhere it says they are skipped and returns,
# and the caller goes on without them.
skip_or_fail() {
    if [ "${CI:-}" = true ]; then
        echo "$1: cannot run, $2" >&2
        exit 1
    fi
    echo "$1 skipped: $2"
}
