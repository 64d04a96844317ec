#!/usr/bin/env bash
# Builds the Debian package of a built tree, unpacks it into a scratch root
# with dpkg -x and checks what an operator gets from it: the five programs
# run from there (-version, help) and are hardened, the manual pages render
# without warnings and apropos finds them, bash-completion and fish complete
# from the installed files, and the licence is where Debian keeps it.
#   package_test.sh BUILD_DIR
set -uo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

programs=(morva-cli kestrap tenvey vaultine wharfie)

if ! (umask 022 && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack -G DEB" >&2
  exit 1
fi
debs=("$work"/out/*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "FAIL: no package in $work/out" >&2; exit 1; }
echo "package: $(basename "$deb")"

# The control fields: the name, a maintainer, and the runtime dependencies
# taken from the shared libraries the programs link.
[ "$(dpkg-deb -f "$deb" Package)" = morva-tools ] || fail "package name"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libcurl4 libssl3 librabbitmq4 libdeflate0; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib"
done

# The installed set: the programs and their files, the package's own
# documents, and nothing else (no sandbox, no stand-ins, no tests).
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./||' | sort >"$work/contents"
{
  for p in "${programs[@]}"; do
    printf '%s\n' "usr/bin/$p" "usr/share/bash-completion/completions/$p" "usr/share/man/man1/$p.1.gz" \
      "usr/share/zsh/vendor-completions/_$p" "usr/share/fish/vendor_completions.d/$p.fish"
  done
  printf '%s\n' usr/share/doc/morva-tools/copyright usr/share/doc/morva-tools/changelog.gz \
    usr/share/lintian/overrides/morva-tools
} | sort >"$work/expected"
if ! diff -u "$work/expected" "$work/contents"; then fail "package contents"; fi

root=$work/root
dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x" >&2; exit 1; }

# The shipped programs: hardened as built, and without the compiler's
# .comment section.
bins=()
for p in "${programs[@]}"; do bins+=("$root/usr/bin/$p"); done
bash "$(dirname "$0")/hardening_test.sh" "${bins[@]}" || fail "hardening of the shipped programs"
for p in "${programs[@]}"; do
  if readelf -S -W "$root/usr/bin/$p" | grep -q ' \.comment '; then fail "$p has a .comment section"; fi
done

# The licence, machine-readable, and the changelog of this version.
doc=$root/usr/share/doc/morva-tools
head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not machine-readable"
grep -qx 'License: Apache-2.0' "$doc/copyright" || fail "copyright names no Apache-2.0 licence"
version=$(dpkg-deb -f "$deb" Version)
zcat "$doc/changelog.gz" | head -1 | grep -q "^morva-tools ($version) " || fail "changelog has no entry for $version"

# Each program from the scratch root, in an empty environment (no library
# path of the build, no server settings). wharfie and tenvey read their
# settings before any command, help included.
for p in "${programs[@]}"; do
  bin=$root/usr/bin/$p
  out=$(env -i PATH=/usr/bin:/bin HOME="$work" "$bin" -version 2>&1)
  [[ $? -eq 0 && $out == "revision: "* ]] || fail "$p -version: $out"
  out=$(env -i PATH=/usr/bin:/bin HOME="$work" RABBITMQ_USER=u RABBITMQ_PASSWORD=p TENVEY_CLIENT_ID=c \
    TENVEY_CLIENT_SECRET=s TENVEY_TENANT_ID=t "$bin" help 2>"$work/err")
  [[ $? -eq 0 && $out == "Usage: $p <flags> <subcommand> <subcommand args>"* ]] ||
    fail "$p help: $out $(cat "$work/err")"
done

# Log lines name their source as a path within the source tree, as in the
# build tree.
out=$(env -i PATH=/usr/bin:/bin HOME="$work" "$root/usr/bin/vaultine" -verbose encrypt -key 0123456789abcdef \
  -value pw 2>&1 >/dev/null)
[[ $out == *" level=INFO source=tools/log/logger.cc:"[0-9]*" msg=\"set log level\""* ]] ||
  fail "vaultine log source: $out"

# Manual pages: no warning from groff at every warning level, and man -l
# renders them.
for p in "${programs[@]}"; do
  page=$root/usr/share/man/man1/$p.1.gz
  warnings=$(zcat "$page" | groff -ww -z -man 2>&1)
  [ -z "$warnings" ] || fail "groff warnings in $p.1: $warnings"
  if command -v man >/dev/null; then
    out=$(MANWIDTH=80 man -l "$page" 2>&1 >"$work/man.txt")
    [ -z "$out" ] || fail "man -l $p.1: $out"
    grep -q "EXIT STATUS" "$work/man.txt" || fail "man -l $p.1 renders no EXIT STATUS"
    # SEE ALSO names the four others.
    others=$(sed -n '/^SEE ALSO/,/^[A-Z]/p' "$work/man.txt" | tr -s ' \n' ' ')
    for o in "${programs[@]}"; do
      [ "$o" = "$p" ] || [[ $others == *"$o(1)"* ]] || fail "$p.1: SEE ALSO lacks $o(1): $others"
    done
  fi
done

# apropos finds every page by the server's name, from an index of the
# installed pages alone.
if command -v mandb >/dev/null && command -v apropos >/dev/null; then
  cp -r "$root/usr/share/man" "$work/man"
  mandb -q "$work/man" >/dev/null 2>&1 || fail "mandb on the installed pages"
  found=$(apropos -M "$work/man" morva | awk '{print $1}' | sort | tr '\n' ' ')
  [ "$found" = "kestrap morva-cli tenvey vaultine wharfie " ] || fail "apropos morva: $found"
elif [ "${CI:-}" = true ]; then
  fail "man-db is not installed"
fi

# bash-completion finds the installed script by the program's name (through
# XDG_DATA_DIRS, as for any package) and completes from it.
bash_completion=/usr/share/bash-completion/bash_completion
if [ ! -f "$bash_completion" ]; then
  if [ "${CI:-}" = true ]; then fail "bash-completion is not installed"; else echo "skip: no bash-completion"; fi
else
  touch "$work/batch.csv"
  complete_words() {
    # The words of the command line, the last one being completed.
    XDG_DATA_DIRS=$root/usr/share bash --norc --noprofile -c '
      source '"$bash_completion"'
      _comp_load "$1" 2>/dev/null || __load_completion "$1" || exit 3
      fn=$(complete -p "$1" | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
      [ -n "$fn" ] || exit 4
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
      COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
      "$fn" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
      printf "%s\n" "${COMPREPLY[@]}"' bash "$@" | sort | tr '\n' ' '
  }
  check() {
    local want=$1
    shift
    local got
    got=$(complete_words "$@")
    [ "$got" = "$want" ] || fail "completing '$*': got '$got', want '$want'"
  }
  check "system-setting " morva-cli sys
  check "server-db server-env server-login server-task server-tasks " morva-cli -verbose serv
  check "group ou user " morva-cli csv -type ""
  check "add attributesUpdate delete passwordUpdate " morva-cli csv -method post -operation ""
  check "-format " morva-cli csv -fo
  check "auth authOpenLDAP " morva-cli system-setting -section aut
  check "-format=csv -format=json " morva-cli csv -passwords -format=
  check "csv json " morva-cli csv -passwords -format = ""
  check "$work/batch.csv " morva-cli csv -file "$work/bat"
  check "-jsonl " morva-cli -j
  check "decrypt " vaultine help de
  check "direct fanout headers topic " wharfie create-exchange -name x -type ""
  check "archive " kestrap ar
  check "listskus " tenvey l
fi

# fish finds the installed completion by the program's name (through
# XDG_DATA_DIRS and PATH, as for any package) and completes commands, flags
# and fixed flag values.
if command -v fish >/dev/null; then
  mkdir -p "$work/fish"
  touch "$work/fish/batch.csv"
  fish_check() {
    local want=$1 got
    got=$(env -i PATH="$root/usr/bin:/usr/bin:/bin" HOME="$work/fish" XDG_CONFIG_HOME="$work/fish" \
      XDG_DATA_DIRS="$root/usr/share" fish -c 'complete -C $argv[1]' "$2" | cut -f1 | sort | tr '\n' ' ')
    [ "$got" = "$want" ] || fail "fish completing '$2': got '$got', want '$want'"
  }
  fish_check "system-setting " "morva-cli sys"
  fish_check "server-db server-env server-login server-task server-tasks " "morva-cli -verbose serv"
  fish_check "group ou user " "morva-cli csv -type "
  fish_check "add attributesUpdate delete passwordUpdate " "morva-cli csv -method post -operation "
  fish_check "-format " "morva-cli csv -fo"
  fish_check "auth authOpenLDAP " "morva-cli system-setting -section aut"
  fish_check "csv json " "morva-cli csv -passwords -format "
  fish_check "-format=csv -format=json " "morva-cli csv -passwords -format="
  fish_check "$work/fish/batch.csv " "morva-cli csv -file $work/fish/bat"
  fish_check "-jsonl " "morva-cli -j"
  fish_check "decrypt " "vaultine help de"
  fish_check "direct fanout headers topic " "wharfie create-exchange -name x -type "
  fish_check "archive " "kestrap ar"
  fish_check "listskus " "tenvey l"
  for p in "${programs[@]}"; do
    fish -n "$root/usr/share/fish/vendor_completions.d/$p.fish" || fail "fish -n $p.fish"
  done
elif [ "${CI:-}" = true ]; then
  fail "fish is not installed"
fi

# zsh parses the installed functions.
if command -v zsh >/dev/null; then
  for p in "${programs[@]}"; do
    zsh -n "$root/usr/share/zsh/vendor-completions/_$p" || fail "zsh -n _$p"
  done
elif [ "${CI:-}" = true ]; then
  fail "zsh is not installed"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "ok"
