#!/bin/sh
# private-lockdir.sh COMMAND [ARG...]
#
# Runs COMMAND with lock folders of its own: in a private mount namespace with an empty
# tmpfs over /run/lock (and over /var/lock when that is a folder of its own), so that the
# lock files a test's ports write, and whatever a fault row lays at a lock path, never
# reach the system's lock folder, and the system's locks never reach the test. The
# namespace and its tmpfs go with the last process in them.
#
# As root through unshare -m; otherwise through a user namespace, in which the command
# runs under this user's own ids again. When neither can be made the command runs as it
# is, and this says so on stderr. The environment, the working folder and the exit
# status are the command's own: each step execs the next.
set -u

if [ "$#" -eq 0 ]; then
    echo "usage: private-lockdir.sh COMMAND [ARG...]" >&2
    exit 2
fi

# What stands at /run/lock for everyone else, so that a test can tell a folder of its
# own from the system's.
MORVANE_HOST_LOCK_DEVICE=$(stat -L -c %d /run/lock 2>/dev/null || echo none)
export MORVANE_HOST_LOCK_DEVICE

mounts='mount -t tmpfs -o mode=1777,size=64m tmpfs /run/lock || exit 1
if [ -d /var/lock ] && [ "$(readlink -f /var/lock)" != "$(readlink -f /run/lock)" ]; then
    mount -t tmpfs -o mode=1777,size=64m tmpfs /var/lock || exit 1
fi'

if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private sh -c "$mounts" 2>/dev/null; then
    exec unshare -m --propagation private sh -c "$mounts"'
exec "$@"' sh "$@"
fi

uid=$(id -u)
gid=$(id -g)
if unshare -r -m --propagation private sh -c "$mounts" 2>/dev/null; then
    # The mounts need the namespace's root; the test then runs in a namespace inside it
    # under this user's own ids, so that what it creates is this user's, as outside.
    exec unshare -r -m --propagation private sh -c "$mounts"'
gid=$1
shift
exec unshare --map-user="$0" --map-group="$gid" -- "$@"' "$uid" "$gid" "$@"
fi

echo "private-lockdir.sh: no private mount namespace can be made here; $1 runs with the" \
     "system's lock folder, where only the locks of its own pseudo-terminals are written" >&2
exec "$@"
