#!/usr/bin/env bash
# A large list answer: `morva-cli users -data '{}'` against `curl | jq .`
# on the sandbox seeded with 100,000 users (about 73 MB of JSON). curl sends
# the request morva-cli sent (method, path, headers and body, read back from
# the sandbox's request log). Prints the median wall time and the peak
# resident memory of each (and the time of curl alone, which is the
# sandbox's share), the wall ratio and the peak memory against the answer's
# size.
#   bench/users-list.sh [BUILD_DIR]   (default: build; USERS=100000, RUNS=5)
set -euo pipefail
source "$(dirname "$0")/sandbox.sh"
for t in curl jq python3; do
  command -v $t >/dev/null || { echo "bench: $t missing (run scripts/setup)" >&2; exit 1; }
done
users=${USERS:-100000}
runs=${RUNS:-5}
start_sandbox --auth none --seed-users "$users" --unlimited-lists
base="http://127.0.0.1:$port"

export API_HOST=127.0.0.1 API_PORT=$port
curl -sS -X DELETE "$base/_sandbox/requests" >/dev/null
"$cli" users -data '{}' >"$work/cli.out" 2>"$work/cli.err" ||
  { echo "bench: morva-cli users failed" >&2; cat "$work/cli.err" >&2; exit 1; }

# The request morva-cli sent, as curl arguments: one per line.
curl -sS "$base/_sandbox/requests" >"$work/requests.json"
python3 - "$work/requests.json" "$base" >"$work/curl.args" <<'PY'
import json, sys
reqs = [r for r in json.load(open(sys.argv[1])) if r["path"] == "/p/users"]
if len(reqs) != 1 or reqs[0].get("bodyTruncated"):
    sys.exit("bench: expected one whole GET /p/users in the request log")
r = reqs[0]
args = ["-X", r["method"], "--data-binary", r["body"]]
headers = r["headers"]
for name, value in headers.items() if isinstance(headers, dict) else headers:
    if name.lower() in ("host", "content-length", "user-agent"):
        continue
    args += ["-H", f"{name}: {value}" if value else f"{name};"]
args.append(sys.argv[2] + r["path"])
print("\n".join(args))
PY
mapfile -t curl_args <"$work/curl.args"
# The sandbox keeps its last list answer; after a reset (the same users) the
# first answer is built anew: its time is the sandbox's cost of building it.
curl -sS -X POST "$base/_sandbox/reset" >/dev/null
build_time=$( { /usr/bin/time -f '%e' curl -sS -o "$work/answer.json" "${curl_args[@]}"; } 2>&1 | tail -n1)
size=$(stat -c %s "$work/answer.json")
count=$(jq length "$work/answer.json")
[ "$count" -eq "$users" ] || { echo "bench: the sandbox answered $count users, not $users" >&2; exit 1; }
# The two outputs agree (morva-cli's ends with an empty line); morva-cli
# asks again, since the reset above gave the users new times.
"$cli" users -data '{}' >"$work/cli.out" 2>"$work/cli.err"
cmp <(jq . "$work/answer.json") <(sed '$d' "$work/cli.out") >&2 ||
  { echo "bench: morva-cli's output and jq's differ (first difference above)" >&2; exit 1; }
rm -f "$work/answer.json" "$work/cli.out"

printf -v curl_line '%q ' curl -sS "${curl_args[@]}"
measure() {  # name command-line: one line "seconds peak_kib" per run
  local name=$1 line=$2
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o "$work/time" bash -c "$line" >/dev/null 2>"$work/$name.err" ||
      { echo "bench: $name failed" >&2; cat "$work/$name.err" >&2; exit 1; }
    tail -n1 "$work/time"
  done >"$work/$name.times"
}
measure morva-cli "exec $(printf '%q' "$cli") users -data '{}'"
measure jq "$curl_line | jq ."
measure curl "$curl_line -o /dev/null"

python3 - "$work" "$size" "$users" "$build_time" <<'PY'
import statistics, sys
work, size, users, build_time = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
def load(name):
    rows = [l.split() for l in open(f"{work}/{name}.times") if l.strip()]
    return statistics.median(float(r[0]) for r in rows), statistics.median(int(r[1]) for r in rows)
cli_t, cli_m = load("morva-cli")
jq_t, jq_m = load("jq")
curl_t, _ = load("curl")
print(f"answer: {users} users, {size / 1e6:.1f} MB ({size / 2**20:.1f} MiB)")
print(f"morva-cli users  median {cli_t:7.2f} s  peak RSS {cli_m / 1024:7.1f} MiB ({cli_m * 1024 / size:.2f}x the answer)")
print(f"curl | jq .      median {jq_t:7.2f} s  peak RSS {jq_m / 1024:7.1f} MiB ({jq_m * 1024 / size:.2f}x the answer)")
print(f"curl alone       median {curl_t:7.2f} s  (the sandbox's kept answer and the transfer)")
print(f"first answer after a reset: {build_time:.2f} s (the sandbox filtering, sorting and encoding)")
print(f"wall-time ratio morva-cli / curl | jq: {cli_t / jq_t:.3f}  (aim: <= 0.5)")
print(f"peak memory morva-cli / answer: {cli_m * 1024 / size:.2f}  (aim: <= 4)")
PY
