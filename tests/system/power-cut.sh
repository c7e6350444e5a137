#!/usr/bin/env bash
# A power cut at chosen moments of a kalvero-cli run, on real XFS and ext4 file systems: the
# file system of a loop-mounted image is shut down without writing its log (what a cut leaves
# on the disk), mounted again and looked at. On exFAT through FUSE, which has no such shutdown,
# the cut kills the FUSE daemon and keeps the image as the loop device had written it, without
# what was still in the page cache above it. Before the run has reported success, each output
# name holds its old file whole, or nothing where there was none, or the whole new file; once
# it has, the whole new file. Never a mix.
# power-cut.sh KALVERO-CLI [FILE-SYSTEM...]   (root only; status 77 when it cannot run here)
set -euo pipefail
cli=$(realpath "${1:?usage: power-cut.sh KALVERO-CLI [xfs|ext4|exfat-fuse...]}")
shift
systems=("$@")
if [[ ${#systems[@]} -eq 0 ]]; then
    systems=(xfs ext4)
    if [[ -c /dev/fuse ]] && command -v mkfs.exfat >/dev/null &&
        command -v mount.exfat-fuse >/dev/null; then
        systems+=(exfat-fuse)
    else
        echo "power-cut.sh: exfat-fuse skipped: no /dev/fuse, exfatprogs or exfat-fuse here"
    fi
fi

skip() { echo "power-cut.sh: skipped: $*"; exit 77; }
[[ $(id -u) -eq 0 ]] || skip "mounting a file system needs root"
for tool in losetup mount umount unshare xfs_io strace cmp; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
done
for system in "${systems[@]}"; do
    if [[ $system == exfat-fuse ]]; then
        [[ -c /dev/fuse ]] || skip "no /dev/fuse for exFAT through FUSE"
        for tool in mkfs.exfat mount.exfat-fuse mountpoint; do
            command -v "$tool" >/dev/null || skip "$tool is missing (exfatprogs, exfat-fuse)"
        done
        continue
    fi
    command -v "mkfs.$system" >/dev/null || skip "mkfs.$system is missing (xfsprogs, e2fsprogs)"
done
losetup -f >/dev/null 2>&1 || skip "no free loop device here"

# In a mount namespace of its own, so that nothing stays mounted when the test is ended.
if [[ -z ${KALVERO_POWER_CUT_INSIDE:-} ]]; then
    KALVERO_POWER_CUT_INSIDE=1 exec unshare --mount --propagation private bash "$0" "$cli" \
        "${systems[@]}"
fi

work=$(mktemp -d)
disk=$work/disk
loop=''
daemon='' fuse_daemon=''
trap 'unmount; rm -rf "$work"' EXIT
mkdir "$disk" "$work/plain"
printf 'geheim\n' >"$work/pw"

# The inputs and what a finished run makes of them, coded once beforehand.
head -c 3000017 /dev/urandom >"$work/plain/big"
head -c 20222 /dev/urandom >"$work/plain/small"
mkdir -p "$work/plain/tree/sub/deeper"
head -c 30333 /dev/urandom >"$work/plain/tree/a"
head -c 10111 /dev/urandom >"$work/plain/tree/sub/b"
head -c 777 /dev/urandom >"$work/plain/tree/sub/deeper/c"
mkdir "$work/coded"
for name in big small; do
    "$cli" encode -q --password-file "$work/pw" "$work/plain/$name" "$work/coded/$name" >/dev/null
done
"$cli" encode -q -r --password-file "$work/pw" -o "$work/coded" "$work/plain/tree" >/dev/null
tree_files=(tree/a tree/sub/b tree/sub/deeper/c)

passed=0 failed=0
fail() {
    echo "FAIL $*"
    failed=$((failed + 1))
}

# Judges one name after the cut: `old` and `new` are files to compare with (`old` may be
# "none"); before success the old file and nothing are allowed too.
judge() {
    local label=$1 path=$2 old=$3 new=$4 succeeded=$5
    if [[ ! -e $path ]]; then
        if [[ $succeeded == no && $old == none ]]; then
            return 0
        fi
        fail "$label: ${path#"$disk"/} is missing"
    elif cmp -s "$path" "$new"; then
        return 0
    elif [[ $succeeded == no && $old != none ]] && cmp -s "$path" "$old"; then
        return 0
    elif [[ $old != none ]] && cmp -s "$path" "$old"; then
        fail "$label: ${path#"$disk"/} holds the old file after the run said it was done"
    else
        fail "$label: ${path#"$disk"/} is neither the old file nor the whole new one" \
            "($(stat -c %s "$path") bytes)"
    fi
    return 1
}

# Mounts $image of $system on $disk; exFAT through a FUSE daemon in the foreground on a loop
# device, so that the cut can kill the daemon.
mount_disk() {
    if [[ $system != exfat-fuse ]]; then
        mount -o loop "$image" "$disk"
        return
    fi
    loop=$(losetup -f --show "$image")
    # Through a shell that outlives the daemon's kill, so that no job report interrupts the
    # output; the daemon is the shell's one child.
    bash -c 'mount.exfat-fuse -d "$1" "$2" >/dev/null 2>&1 || true' - "$loop" "$disk" 2>/dev/null &
    local shell=$!
    daemon=$shell
    for _ in $(seq 200); do
        if mountpoint -q "$disk"; then
            fuse_daemon=$(cat "/proc/$shell/task/$shell/children")
            return
        fi
        sleep 0.05
    done
    echo "power-cut.sh: mount.exfat-fuse did not mount $image" >&2
    exit 1
}

unmount() {
    umount "$disk" 2>/dev/null || umount -l "$disk" 2>/dev/null || true
    if [[ -n $daemon ]]; then wait "$daemon" 2>/dev/null || true; fi
    if [[ -n $loop ]]; then losetup -d "$loop" 2>/dev/null || true; fi
    daemon='' loop=''
}

# The power cut: nothing more reaches the disk. exFAT keeps what the loop device had written to
# the image, as a copy taken at once, which the remount then uses.
cut_power() {
    if [[ $system != exfat-fuse ]]; then
        xfs_io -x -c shutdown "$disk"
        return
    fi
    kill -KILL $fuse_daemon
    cp --sparse=always "$image" "$work/cut.img"
}

# Starts the run stopped at `moment`: right after the given call (under strace, which stops
# the process on entering it; the call itself still completes) or at its end. Then the cut.
# Gives "yes" when the run reported success before the cut.
cut_during() {
    local moment=$1
    shift
    if [[ $moment == exit ]]; then
        if "$cli" "$@" </dev/null >/dev/null 2>"$work/err"; then
            cut_power
            echo yes
        else
            cut_power
            echo "run failed: $(cat "$work/err")" >&2
            echo failed
        fi
        return
    fi
    local calls=${calls_of[${moment%:*}]} when=${moment#*:}
    : >"$work/trace"
    strace -f -o "$work/trace" -e trace="$calls" -e inject="$calls:signal=SIGSTOP:when=$when" \
        "$cli" "$@" </dev/null >/dev/null 2>"$work/err" &
    local tracer=$! stopped=no
    for _ in $(seq 3000); do
        if grep -q -e '--- stopped by SIGSTOP ---' "$work/trace"; then
            stopped=yes
            break
        fi
        kill -0 "$tracer" 2>/dev/null || break
        sleep 0.01
    done
    cut_power
    local pid
    pid=$(cat "/proc/$tracer/task/$tracer/children" 2>/dev/null || true)
    [[ -z $pid ]] || kill -KILL $pid 2>/dev/null || true
    wait "$tracer" 2>/dev/null || true
    if [[ $stopped == yes ]]; then
        echo no
    else
        echo "never stopped at $moment: $(cat "$work/err")" >&2
        echo failed
    fi
}

remount() {
    if [[ $system != exfat-fuse ]]; then
        umount "$disk"
        mount -o loop "$image" "$disk"
        return
    fi
    unmount
    if [[ -f $work/cut.img ]]; then
        mv "$work/cut.img" "$image"
    fi
    mount_disk
}

# Each case: its name, how its files are laid out before the run, the run's arguments and the
# names it writes with their old and new files.
prepare() {
    rm -rf "${disk:?}"/*
    mkdir "$disk/out"
    cp "$work/plain/big" "$disk/big"
    case $1 in
        replace) cp "$work/plain/small" "$disk/out/big" ;;
        tree) cp -r "$work/plain/tree" "$disk/tree" ;;
    esac
    sync -f "$disk"
    # FUSE passes no sync of the whole file system on: the loop device's own buffers go out.
    if [[ -n $loop ]]; then blockdev --flushbufs "$loop"; fi
}

run_case() {
    local system=$1 kind=$2 moment=$3 label="$1, $2, $3"
    prepare "$kind"
    local pw=$work/pw succeeded
    case $kind in
        new) succeeded=$(cut_during "$moment" encode -q --password-file "$pw" "$disk/big" \
                 "$disk/out/big") ;;
        replace) succeeded=$(cut_during "$moment" encode -q -f --password-file "$pw" \
                     "$disk/big" "$disk/out/big") ;;
        in-place) succeeded=$(cut_during "$moment" encode -q --in-place --password-file "$pw" \
                      "$disk/big") ;;
        folder) succeeded=$(cut_during "$moment" encode -q --password-file "$pw" -o "$disk/out" \
                    "$disk/big") ;;
        tree) succeeded=$(cut_during "$moment" encode -q -r --password-file "$pw" -o \
                  "$disk/out" "$disk/tree") ;;
    esac
    if [[ $succeeded == failed ]]; then
        fail "$label: the run did not get to the moment of the cut"
        remount
        return
    fi
    remount
    local ok=yes
    case $kind in
        new | folder) judge "$label" "$disk/out/big" none "$work/coded/big" "$succeeded" || ok=no ;;
        replace) judge "$label" "$disk/out/big" "$work/plain/small" "$work/coded/big" \
                     "$succeeded" || ok=no ;;
        in-place) judge "$label" "$disk/big" "$work/plain/big" "$work/coded/big" "$succeeded" ||
                      ok=no ;;
        tree)
            for file in "${tree_files[@]}"; do
                judge "$label" "$disk/out/$file" none "$work/coded/$file" "$succeeded" || ok=no
            done
            ;;
    esac
    if [[ $ok == yes ]]; then
        echo "ok   $label"
        passed=$((passed + 1))
    fi
}

# The moments: part way through the writing (the third write), right after the data's sync,
# right after the link (and the rename that replaces an old file; a tree's second file), and
# right after the run's end.
declare -A calls_of=(
    [write]="write,writev,pwrite64,pwritev,pwritev2"
    [sync]="fsync,fdatasync"
    [link]="link,linkat"
    [rename]="rename,renameat,renameat2"
    [plain-rename]="rename,renameat"
)
declare -A moments=(
    [new]="write:3 sync:1 link:1 exit"
    [replace]="write:3 sync:1 link:1 rename:1 exit"
    [in-place]="write:3 sync:1 link:1 rename:1 exit"
    [folder]="write:3 sync:1 link:1 exit"
    [tree]="sync:1 link:2 exit"
)
# exFAT has no unnamed files and no links: a new name is tried by a rename that never replaces
# and by a link, both refused, and taken by a plain rename (renameat; strace counts each call
# apart); a replacement only renames.
declare -A exfat_moments=(
    [new]="write:3 sync:1 link:1 plain-rename:1 exit"
    [replace]="write:3 sync:1 rename:1 exit"
    [in-place]="write:3 sync:1 rename:1 exit"
    [folder]="write:3 sync:1 link:1 plain-rename:1 exit"
    [tree]="sync:1 plain-rename:2 exit"
)
for system in "${systems[@]}"; do
    image=$work/$system.img
    case $system in
        xfs) truncate -s 320M "$image" && mkfs.xfs -q "$image" ;;
        ext4) truncate -s 64M "$image" && mkfs.ext4 -q -F "$image" ;;
        exfat-fuse) truncate -s 64M "$image" && mkfs.exfat "$image" >/dev/null ;;
        *) echo "power-cut.sh: unknown file system $system" >&2; exit 2 ;;
    esac
    mount_disk
    for kind in new replace in-place folder tree; do
        if [[ $system == exfat-fuse ]]; then
            these=${exfat_moments[$kind]}
        else
            these=${moments[$kind]}
        fi
        for moment in $these; do
            run_case "$system" "$kind" "$moment"
        done
    done
    unmount
done
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
