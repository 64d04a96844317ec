#!/usr/bin/env bash
# `morva-cli version` against the sandbox, measured in the same run as curl
# making the same request. Prints the median wall time of each, the ratio
# morva-cli / curl, and the peak resident memory of each with its ratio.
#   bench/cli-version.sh [BUILD_DIR]   (default: build)
set -euo pipefail
source "$(dirname "$0")/sandbox.sh"
command -v hyperfine >/dev/null || { echo "bench: hyperfine missing (run scripts/setup)" >&2; exit 1; }
start_sandbox
url="http://127.0.0.1:$port/status/version"

export API_HOST=127.0.0.1 API_PORT=$port
cli_cmd="$cli version"
curl_cmd="curl -sS -X GET -H 'Authorization;' -H 'Content-Type: application/json' $url"

hyperfine -N --warmup 5 --runs "${RUNS:-200}" --export-json "$work/result.json" --style basic \
  -n morva-cli "$cli_cmd" -n curl "$curl_cmd" >/dev/null 2>&1

peak() {  # peak RSS in KiB over 20 runs (the largest)
  local max=0 v
  for _ in $(seq 20); do
    /usr/bin/time -f '%M' -o "$work/rss" bash -c "exec $1" >/dev/null 2>&1 || true
    v=$(tail -n1 "$work/rss")
    [ "$v" -gt "$max" ] && max=$v
  done
  echo "$max"
}
cli_rss=$(peak "$cli_cmd")
curl_rss=$(peak "$curl_cmd")

python3 - "$work/result.json" "$cli_rss" "$curl_rss" <<'PY'
import json, statistics, sys
res = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
cli_rss, curl_rss = int(sys.argv[2]), int(sys.argv[3])
print(f"morva-cli version  median {res['morva-cli'] * 1000:8.3f} ms  peak RSS {cli_rss} KiB")
print(f"curl               median {res['curl'] * 1000:8.3f} ms  peak RSS {curl_rss} KiB")
print(f"wall-time ratio morva-cli / curl: {res['morva-cli'] / res['curl']:.3f}  (aim: <= 1.5)")
print(f"memory ratio    morva-cli / curl: {cli_rss / curl_rss:.3f}  (aim: <= 2.0)")
PY
