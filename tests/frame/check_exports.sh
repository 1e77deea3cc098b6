#!/bin/sh
# Fails unless every plug-in given exports exactly the one symbol `main`.
status=0
for f in "$@"; do
    syms=$(nm -D --defined-only "$f" | awk '{print $3}' | sort | tr '\n' ' ')
    if [ "$syms" != "main " ]; then
        echo "$f exports: $syms" >&2
        status=1
    fi
done
[ $# -gt 0 ] && [ $status -eq 0 ] && echo "$# plug-ins export only main"
exit $status
