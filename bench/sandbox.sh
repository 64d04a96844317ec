# Sourced by the benchmarks: checks the programs of BUILD_DIR (first argument
# of the benchmark, default build/) and starts a sandbox on a free port.
# Sets root, build, cli, sandbox, work (a scratch directory removed at exit)
# and, after start_sandbox [OPTIONS...], port.
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cli="$build/bin/morva-cli"
sandbox="$build/bin/morva-sandbox"
for b in "$cli" "$sandbox"; do [ -x "$b" ] || { echo "bench: $b not built" >&2; exit 1; }; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

start_sandbox() {
  "$sandbox" --port 0 "$@" >"$work/sandbox.out" 2>/dev/null &
  sandbox_pid=$!
  trap 'kill $sandbox_pid 2>/dev/null; rm -rf "$work"' EXIT
  for _ in $(seq 200); do grep -q listening "$work/sandbox.out" && break; sleep 0.05; done
  port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/sandbox.out" | head -n1)
  [ -n "$port" ] || { echo "bench: sandbox did not start" >&2; exit 1; }
}
