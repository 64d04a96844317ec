#!/usr/bin/env bash
# `morva-cli csv -method post` uploading a large CSV file to the sandbox,
# measured in the same run as `curl -F` uploading the same form, in pairs
# whose order alternates. Prints the medians of the wall time and of the CPU
# time (user + system) of each, their ratios morva-cli / curl, and the peak
# resident memory of each.
#   bench/csv-upload.sh [BUILD_DIR]   (default: build)
# SIZE_MIB sets the file size (default 1024), PAIRS the number of pairs
# (default 7, at least 5).
set -euo pipefail
source "$(dirname "$0")/sandbox.sh"
size_mib=${SIZE_MIB:-1024}
pairs=${PAIRS:-7}
((pairs >= 5)) || { echo "bench: PAIRS must be at least 5" >&2; exit 2; }
start_sandbox --auth none
# Uploaded batches would be worked through in the background: keep them still.
curl -sS -X POST -d '{"paused": true}' "http://127.0.0.1:$port/_sandbox/csv" >/dev/null

file="$work/users.csv"
{ echo "dn,cn,mail"; yes "\"uid=user,ou=people,dc=example,dc=org\",user,user@example.org"; } |
  head -c "$((size_mib * 1024 * 1024))" >"$file" || true  # yes ends on SIGPIPE
cat "$file" >/dev/null  # both read it from the page cache

export API_HOST=127.0.0.1 API_PORT=$port
cli_cmd=("$cli" csv -method post -type user -operation add -file "$file")
curl_cmd=(curl -sS -o /dev/null -H 'Authorization;' -F type=user -F operation=add -F "file=@$file"
  "http://127.0.0.1:$port/p/ldap/management/csv/upload")

run() {  # name cmd...: appends "wall user sys peak_kib" of one run
  local name=$1; shift
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/$name.err" ||
    { echo "bench: $name failed" >&2; cat "$work/$name.err" >&2; exit 1; }
  tail -n1 "$work/time" >>"$work/$name.times"
}
run morva-cli "${cli_cmd[@]}"  # warm-up pair, not counted
run curl "${curl_cmd[@]}"
: >"$work/morva-cli.times"
: >"$work/curl.times"
for i in $(seq "$pairs"); do
  if ((i % 2)); then
    run morva-cli "${cli_cmd[@]}"
    run curl "${curl_cmd[@]}"
  else
    run curl "${curl_cmd[@]}"
    run morva-cli "${cli_cmd[@]}"
  fi
done

python3 - "$work" "$size_mib" "$pairs" <<'PY'
import statistics, sys
work, size, pairs = sys.argv[1], sys.argv[2], sys.argv[3]
def load(name):
    rows = [[float(x) for x in l.split()] for l in open(f"{work}/{name}.times") if l.strip()]
    wall = statistics.median(r[0] for r in rows)
    cpu = statistics.median(r[1] + r[2] for r in rows)
    user = statistics.median(r[1] for r in rows)
    sys_ = statistics.median(r[2] for r in rows)
    return wall, cpu, user, sys_, max(int(r[3]) for r in rows)
c = load("morva-cli")
k = load("curl")
print(f"upload of {size} MiB, {pairs} pairs, medians")
print(f"morva-cli csv  wall {c[0]:6.2f} s  cpu {c[1]:6.2f} s (user {c[2]:.2f}, sys {c[3]:.2f})  peak RSS {c[4]} KiB")
print(f"curl -F        wall {k[0]:6.2f} s  cpu {k[1]:6.2f} s (user {k[2]:.2f}, sys {k[3]:.2f})  peak RSS {k[4]} KiB")
print(f"wall ratio morva-cli / curl: {c[0] / k[0]:.3f}  (aim: <= 1.0, moonshot 0.8)")
print(f"cpu ratio  morva-cli / curl: {c[1] / k[1]:.3f}  (aim: <= 1.0, moonshot 0.8)")
print(f"peak memory of morva-cli: {c[4] / 1024:.1f} MiB  (aim: < 32 MiB)")
PY
