#!/usr/bin/env bash
# Reads built programs with readelf and nm, and fails for each one that
# lacks a hardening feature the build files ask for: a position-independent
# executable, full RELRO (a read-only relocation segment, and every symbol
# bound at start-up: BIND_NOW), the stack protector (__stack_chk_fail is
# imported) and fortified libc calls (some __*_chk function is imported).
# Works on stripped programs: only the dynamic symbols are read.
#   hardening_test.sh [--no-fortify] PROGRAM...
set -uo pipefail
fortify=1
if [ "${1:-}" = --no-fortify ]; then
  fortify=0
  shift
fi
[ $# -gt 0 ] || { echo "usage: hardening_test.sh [--no-fortify] PROGRAM..." >&2; exit 2; }
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for f in "$@"; do
  name=$(basename "$f")
  chk=
  before=$failures
  header=$(readelf -h -W "$f" 2>&1) || { fail "$name: readelf: $header"; continue; }
  dynamic=$(readelf -d -W "$f")
  segments=$(readelf -l -W "$f")
  imports=$(nm -D --undefined-only "$f" | awk '{print $NF}' | sed 's/@.*//')

  grep -Eq '^ *Type: +DYN ' <<<"$header" && grep -Eq '\(FLAGS_1\).* PIE' <<<"$dynamic" ||
    fail "$name: not a position-independent executable"
  grep -q 'GNU_RELRO' <<<"$segments" || fail "$name: no RELRO segment"
  grep -Eq '\(FLAGS\).* BIND_NOW|\(FLAGS_1\).* NOW' <<<"$dynamic" || fail "$name: no BIND_NOW (partial RELRO only)"
  grep -qx '__stack_chk_fail' <<<"$imports" || fail "$name: no stack protector (__stack_chk_fail not imported)"
  if ((fortify)); then
    chk=$(grep -E '^__.+_chk$' <<<"$imports" | grep -vx '__stack_chk_fail' | tr '\n' ' ')
    [ -n "$chk" ] || fail "$name: no fortified calls (no __*_chk import)"
  fi
  if ((failures == before)); then echo "$name: ok${chk:+ (fortified: ${chk% })}"; fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "ok"
