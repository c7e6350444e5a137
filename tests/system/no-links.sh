#!/usr/bin/env bash
# kalvero-cli on file systems without hard links, unnamed files and renames that never replace
# (exFAT through FUSE, as a camera's or another computer's stick is written; vfat where the
# kernel has it), on loop-mounted images: a new name, an existing one refused without -f and
# replaced with it, --in-place, -o -r over a tree, and a name another program takes while the
# run goes on, which keeps that program's file. No hidden name is left behind.
# no-links.sh KALVERO-CLI [exfat-fuse|vfat...]   (root only; status 77 when it cannot run here)
set -euo pipefail
cli=$(realpath "${1:?usage: no-links.sh KALVERO-CLI [exfat-fuse|vfat...]}")
shift
systems=("$@")
[[ ${#systems[@]} -gt 0 ]] || systems=(exfat-fuse vfat)

skip() { echo "no-links.sh: skipped: $*"; exit 77; }
[[ $(id -u) -eq 0 ]] || skip "mounting a file system needs root"
for tool in losetup mount umount unshare mountpoint cmp; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
done
losetup -f >/dev/null 2>&1 || skip "no free loop device here"

if [[ -z ${KALVERO_NO_LINKS_INSIDE:-} ]]; then
    KALVERO_NO_LINKS_INSIDE=1 exec unshare --mount --propagation private bash "$0" "$cli" \
        "${systems[@]}"
fi

work=$(mktemp -d)
disk=$work/disk
loop=
daemon=
unmount() {
    if mountpoint -q "$disk"; then umount "$disk"; fi
    if [[ -n $daemon ]]; then wait "$daemon" 2>/dev/null || true; fi
    if [[ -n $loop ]]; then losetup -d "$loop" 2>/dev/null || true; fi
    daemon='' loop=''
}
trap 'unmount; rm -rf "$work"' EXIT
mkdir "$disk" "$work/plain"
printf 'geheim\n' >"$work/pw"
head -c 30333 /dev/urandom >"$work/plain/a"
head -c 777 /dev/urandom >"$work/plain/b"
mkdir "$work/coded"
for name in a b; do
    "$cli" encode -q --password-file "$work/pw" "$work/plain/$name" "$work/coded/$name"
done

# Mounts `system` on $disk, or sets `why` to why it cannot be mounted here.
mount_system() {
    local system=$1 image=$work/$1.img
    why=
    truncate -s 64M "$image"
    case $system in
        exfat-fuse)
            [[ -c /dev/fuse ]] || { why="no /dev/fuse"; return; }
            command -v mkfs.exfat >/dev/null || { why="mkfs.exfat is missing (exfatprogs)"; return; }
            command -v mount.exfat-fuse >/dev/null ||
                { why="mount.exfat-fuse is missing (exfat-fuse)"; return; }
            mkfs.exfat "$image" >/dev/null
            loop=$(losetup -f --show "$image")
            # In the foreground (-d), so that it ends with the unmount and is waited for.
            mount.exfat-fuse -d "$loop" "$disk" >/dev/null 2>&1 &
            daemon=$!
            for _ in $(seq 200); do
                mountpoint -q "$disk" && return
                kill -0 "$daemon" 2>/dev/null || break
                sleep 0.05
            done
            unmount
            why="mount.exfat-fuse did not mount"
            ;;
        vfat)
            command -v mkfs.vfat >/dev/null || { why="mkfs.vfat is missing (dosfstools)"; return; }
            mkfs.vfat "$image" >/dev/null
            mount -t vfat -o loop "$image" "$disk" 2>/dev/null ||
                why="this kernel has no vfat"
            ;;
    esac
}

passed=0 failed=0 ran=0
check() {
    local label=$1
    shift
    if "$@"; then
        echo "ok   $label"
        passed=$((passed + 1))
    else
        echo "FAIL $label"
        failed=$((failed + 1))
    fi
}

# Nothing but `names` in the folder: no hidden name left behind.
holds_only() {
    local folder=$1
    shift
    local there
    there=$(cd "$folder" && find . -mindepth 1 -printf '%P\n' | sort | tr '\n' ' ')
    [[ $there == "$*" ]] || { echo "     $folder holds: $there" >&2; return 1; }
}

run() { "$cli" "$@" -q --password-file "$work/pw" </dev/null 2>"$work/err"; }

new_name() {
    run encode "$disk/a" "$disk/out" && cmp -s "$disk/out" "$work/coded/a" &&
        holds_only "$disk" "a out "
}

existing_refused_then_forced() {
    cp "$work/plain/b" "$disk/out"
    if run encode "$disk/a" "$disk/out"; then return 1; fi
    cmp -s "$disk/out" "$work/plain/b" || return 1
    run encode -f "$disk/a" "$disk/out" && cmp -s "$disk/out" "$work/coded/a" &&
        holds_only "$disk" "a out "
}

in_place() {
    run encode --in-place "$disk/a" && cmp -s "$disk/a" "$work/coded/a" &&
        run decode --in-place "$disk/a" && cmp -s "$disk/a" "$work/plain/a" &&
        holds_only "$disk" "a "
}

tree() {
    mkdir -p "$disk/tree/sub" "$disk/coded"
    cp "$work/plain/a" "$disk/tree/a"
    cp "$work/plain/b" "$disk/tree/sub/b"
    run encode -r -o "$disk/coded" "$disk/tree" && cmp -s "$disk/coded/tree/a" "$work/coded/a" &&
        cmp -s "$disk/coded/tree/sub/b" "$work/coded/b" &&
        holds_only "$disk/coded" "tree tree/a tree/sub tree/sub/b "
}

# The run reads its input from a FIFO; while it waits for the rest, another program takes the
# output's name. The run must fail and keep that program's file.
name_taken_meanwhile() {
    mkfifo "$work/fifo"
    "$cli" encode -q --password-file "$work/pw" - "$disk/out" <"$work/fifo" 2>"$work/err" &
    local run=$!
    exec 3>"$work/fifo"
    head -c 20000 "$work/plain/a" >&3
    local hidden=no
    for _ in $(seq 200); do
        if compgen -G "$disk/.kalvero-*" >/dev/null; then hidden=yes; break; fi
        sleep 0.02
    done
    printf 'another program\n' >"$disk/out"
    tail -c +20001 "$work/plain/a" >&3
    exec 3>&-
    local status=0
    wait "$run" || status=$?
    rm "$work/fifo"
    [[ $hidden == yes && $status -eq 1 && $(cat "$disk/out") == "another program" ]] &&
        grep -q "kalvero-cli: " "$work/err" && holds_only "$disk" "a out "
}

for system in "${systems[@]}"; do
    mount_system "$system"
    if [[ -n $why ]]; then
        echo "no-links.sh: $system skipped: $why"
        continue
    fi
    ran=$((ran + 1))
    for case in new_name existing_refused_then_forced in_place tree name_taken_meanwhile; do
        rm -rf "${disk:?}"/* "$disk"/.kalvero-* 2>/dev/null || true
        cp "$work/plain/a" "$disk/a"
        check "$system, $case" "$case"
    done
    unmount
done
[[ $ran -gt 0 ]] || skip "none of ${systems[*]} can be mounted here"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
