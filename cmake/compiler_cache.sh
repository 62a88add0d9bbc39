#!/bin/sh
# The compiler launcher: "compiler_cache.sh <checkout> <ccache> <compiler> <arguments>…".
# Every compile goes through ccache, keyed on paths relative to the checkout, except the
# making of a precompiled header: the .gch records the absolute paths of the headers it
# read, so one made in another checkout would have the sources that use it read that
# checkout's headers (or, once the same header is reached by two paths, define it twice).
# Made here each time, it differs between checkouts, and so do the cache keys of the
# sources that use it.
root=$1
ccache=$2
shift 2
previous=
for argument; do
    if [ "$previous" = "-o" ]; then
        case $argument in
            *.gch) exec "$@" ;;
        esac
    fi
    previous=$argument
done
CCACHE_BASEDIR=$root CCACHE_SLOPPINESS=pch_defines,time_macros exec "$ccache" "$@"
