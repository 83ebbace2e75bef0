#!/bin/bash
# Debian roots for the portable release, sourced by package-portable.sh and check-portable.sh.
# A root is made with debootstrap from the archive this machine's apt already uses, and a
# command runs in it in a mount namespace of its own, so no mount outlives the command.
# Needs root (debootstrap, chroot, mount).

source "$(dirname "${BASH_SOURCE[0]}")/../debian-mirror.sh"

# need_host_packages PACKAGE...: installs on this machine what a step needs and it lacks.
need_host_packages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Writes the root's apt sources: the release, its updates and its security suite.
write_root_sources() {
    local suite=$1 dir=$2 mirror security
    mirror=$(debian_mirror archive)
    {
        echo "deb $mirror $suite main"
        echo "deb $mirror $suite-updates main"
        if security=$(debian_mirror security); then
            echo "deb $security $suite-security main"
        fi
    } > "$dir/etc/apt/sources.list"
}

# make_root SUITE DIR [PACKAGE...]: a minbase root of the release with the packages named.
# Downloads are kept in $PORTABLE_DEBS so that a fresh root of the same release fetches nothing
# again. Nothing in a root fetches from elsewhere (the fonts and sources come from this machine).
make_root() {
    local suite=$1 dir=$2
    shift 2
    local mirror cache=${PORTABLE_DEBS:?}/$suite
    mirror=$(debian_mirror archive) || { echo "roots: no Debian archive in apt's sources" >&2; return 1; }
    mkdir -p "$cache"
    rm -rf "$dir"
    debootstrap --variant=minbase --cache-dir="$cache" "$suite" "$dir" "$mirror" >"$dir.log" 2>&1 ||
        { tail -n 20 "$dir.log" >&2; return 1; }
    write_root_sources "$suite" "$dir"
    root_apt "$dir" "$cache" "$@"
}

# root_apt DIR CACHE PACKAGE...: installs packages in a root, keeping the downloads in CACHE.
root_apt() {
    local dir=$1 cache=$2
    shift 2
    [ $# -gt 0 ] || return 0
    mkdir -p "$dir/var/cache/apt/archives" "$cache"
    cp -n "$cache"/*.deb "$dir/var/cache/apt/archives/" 2>/dev/null || true
    root_run "$dir" apt-get update -qq >>"$dir.log" 2>&1
    root_run "$dir" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" \
        >>"$dir.log" 2>&1 || { tail -n 20 "$dir.log" >&2; return 1; }
    cp -n "$dir"/var/cache/apt/archives/*.deb "$cache/" 2>/dev/null || true
    root_run "$dir" apt-get clean
}

# root_run DIR COMMAND...: runs a command in the root with /proc, /sys, /dev (and shared
# memory, which JACK needs) mounted, and the folders of ROOT_BINDS (SOURCE:TARGET, space
# separated) bound in, all inside a private mount namespace.
root_run() {
    local dir=$1
    shift
    unshare --mount --propagation private bash -c '
        set -e
        dir=$1; shift
        mount -t proc proc "$dir/proc"
        mount -t sysfs sys "$dir/sys"
        mount --rbind /dev "$dir/dev"
        mkdir -p "$dir/dev/shm" && mount -t tmpfs shm "$dir/dev/shm"
        for bind in ${ROOT_BINDS:-}; do
            mkdir -p "$dir${bind#*:}"
            mount --bind "${bind%%:*}" "$dir${bind#*:}"
        done
        exec chroot "$dir" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
            PATH=/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"' root-run "$dir" "$@"
}
