# Sourced by the benchmark scripts: `need COMMAND DEBIAN_PACKAGE` reports a
# missing command and sets `missing`, `need_built PATH HOW` a program that is
# not built yet, so that a script names everything that it lacks at once.
missing=0
need() {
    if ! command -v "$1" >/dev/null 2>&1; then
        echo "missing $1: install the Debian package '$2' (apt-get install $2)" >&2
        missing=1
    fi
}
need_built() {
    if [ ! -f "$1" ]; then
        echo "not built: $1 ($2 builds it)" >&2
        missing=1
    fi
}
