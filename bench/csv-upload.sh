#!/usr/bin/env bash
# `morva-cli csv -method post` uploading a large CSV file to the sandbox,
# measured in the same run as `curl -F` uploading the same file. Prints the
# median wall time of each, the ratio morva-cli / curl, and the peak resident
# memory of each.
#   bench/csv-upload.sh [BUILD_DIR]   (default: build)
# SIZE_MIB sets the file size (default 1024), RUNS the runs of each (default 3).
set -euo pipefail
source "$(dirname "$0")/sandbox.sh"
size_mib=${SIZE_MIB:-1024}
runs=${RUNS:-3}
start_sandbox --auth none
# Uploaded batches would be worked through in the background: keep them still.
curl -sS -X POST -d '{"paused": true}' "http://127.0.0.1:$port/_sandbox/csv" >/dev/null

file="$work/users.csv"
{ echo "dn,cn,mail"; yes "\"uid=user,ou=people,dc=example,dc=org\",user,user@example.org"; } |
  head -c "$((size_mib * 1024 * 1024))" >"$file" || true  # yes ends on SIGPIPE

export API_HOST=127.0.0.1 API_PORT=$port
cli_cmd=("$cli" csv -method post -type user -operation add -file "$file")
curl_cmd=(curl -sS -o /dev/null -H 'Authorization;' -F type=user -F operation=add -F "file=@$file"
  "http://127.0.0.1:$port/p/ldap/management/csv/upload")

measure() {  # name cmd...: one line "seconds peak_kib" per run
  local name=$1; shift
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/$name.err" ||
      { echo "bench: $name failed" >&2; cat "$work/$name.err" >&2; exit 1; }
    tail -n1 "$work/time"
  done >"$work/$name.times"
}
measure morva-cli "${cli_cmd[@]}"
measure curl "${curl_cmd[@]}"

python3 - "$work" "$size_mib" <<'PY'
import statistics, sys
work, size = sys.argv[1], sys.argv[2]
def load(name):
    rows = [l.split() for l in open(f"{work}/{name}.times") if l.strip()]
    return statistics.median(float(r[0]) for r in rows), max(int(r[1]) for r in rows)
cli_t, cli_m = load("morva-cli")
curl_t, curl_m = load("curl")
print(f"upload of {size} MiB")
print(f"morva-cli csv  median {cli_t:8.2f} s  peak RSS {cli_m} KiB")
print(f"curl -F        median {curl_t:8.2f} s  peak RSS {curl_m} KiB")
print(f"wall-time ratio morva-cli / curl: {cli_t / curl_t:.3f}  (aim: <= 1.1)")
print(f"peak memory of morva-cli: {cli_m / 1024:.1f} MiB  (aim: < 32 MiB)")
PY
