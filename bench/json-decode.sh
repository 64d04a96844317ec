#!/usr/bin/env bash
# JSON decoding of a large answer: `morva-cli version` against `curl | jq .`
# on a /status/version answer that carries, besides the five version
# members, 100,000 realistic user records (about 66 MB) in a member that no
# field wants. Both fetch it from the same loopback static server in the
# same run. Prints the median wall time of each (and of curl alone), the
# wall ratio, the peak resident memory against the answer's size, and the
# decode rate: the answer's size over morva-cli's time beyond curl's alone.
#   bench/json-decode.sh [BUILD_DIR]   (default: build; RUNS=5 by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cli="$build/bin/morva-cli"
[ -x "$cli" ] || { echo "bench: $cli not built" >&2; exit 1; }
for t in hyperfine jq curl python3; do
  command -v $t >/dev/null || { echo "bench: $t missing (run scripts/setup)" >&2; exit 1; }
done

work=$(mktemp -d)
mkdir -p "$work/root/status"
answer="$work/root/status/version"
python3 - "$answer" <<'PY'
import json, random, sys
random.seed(14)
first = ["Anna", "Bernd", "Chloé", "Dmitri", "Eva", "Farid", "Greta", "Hiroshi", "Ines", "Jonas", "Kübra", "Lars"]
last = ["Müller", "Schmidt", "Nakamura", "O'Brien", "Rossi", "Novák", "García", "Jensen", "Kowalski", "Dubois"]
roles = ["admin", "operator", "auditor", "helpdesk", "user", "guest"]
groups = ["cn=staff", "cn=vpn", "cn=wiki", "cn=build", "cn=mail", "cn=payroll", "cn=ops"]
users = []
for i in range(100000):
    f, l = random.choice(first), random.choice(last)
    uid = f"{f.lower()}.{l.lower()}{i}".replace("'", "")
    users.append({
        "id": f"{random.getrandbits(96):024x}",
        "userName": uid,
        "displayName": f"{f} {l}",
        "givenName": f, "surname": l,
        "mail": f"{uid}@example.org",
        "dn": f"uid={uid},ou=people,ou={random.choice(['berlin', 'osaka', 'lyon'])},dc=example,dc=org",
        "employeeNumber": 100000 + i,
        "enabled": random.random() < 0.9,
        "locked": random.random() < 0.02,
        "roleName": random.choice(roles),
        "groups": random.sample(groups, random.randint(1, 4)),
        "loginFailures": random.randint(0, 5),
        "quotaMB": round(random.uniform(100, 5000), 2),
        "homeDirectory": f"/home/{uid}", "loginShell": "/bin/bash",
        "createdAt": f"20{random.randint(10, 24)}-0{random.randint(1, 9)}-1{random.randint(0, 9)}T0{random.randint(0, 9)}:1{random.randint(0, 9)}:2{random.randint(0, 9)}.{random.randint(0, 999999):06d}Z",
        "updatedAt": f"2025-0{random.randint(1, 9)}-2{random.randint(0, 8)}T1{random.randint(0, 9)}:3{random.randint(0, 9)}:0{random.randint(0, 9)}+09:00",
        "passwordChangedAt": None if random.random() < 0.3 else "2025-01-02T03:04:05Z",
        "attributes": {"telephoneNumber": f"+49 30 {random.randint(1000000, 9999999)}",
                       "title": random.choice(["Engineer", "Manager", "Analyst", "Intern"]),
                       "note": "tab\tquote\" backslash\\ \u00e9\u4e2d"},
    })
doc = {"morvaVersion": "v1.14.2", "serverVersion": "v1.14.2-build.881",
       "idFederationClientVersion": "v0.9.3", "mongoDBVersion": "6.0.14", "rabbitMQVersion": "3.12.13",
       "users": users}
with open(sys.argv[1], "w", encoding="utf-8") as out:
    json.dump(doc, out, ensure_ascii=False, separators=(",", ":"))
PY
size=$(stat -c %s "$answer")

# A static server on a free loopback port.
python3 - "$work/root" >"$work/server.out" 2>/dev/null <<'PY' &
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.func.log_message = lambda *a: None
httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print("listening on 127.0.0.1:%d" % httpd.server_address[1], flush=True)
httpd.serve_forever()
PY
pid=$!
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 200); do grep -q listening "$work/server.out" 2>/dev/null && break; sleep 0.05; done
port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/server.out" | head -n1)
[ -n "$port" ] || { echo "bench: static server did not start" >&2; exit 1; }
url="http://127.0.0.1:$port/status/version"

export API_HOST=127.0.0.1 API_PORT=$port
"$cli" version >"$work/cli.out"
grep -q '"rabbitMQVersion": "3.12.13"' "$work/cli.out" || { echo "bench: morva-cli version failed" >&2; exit 1; }

cli_cmd="$cli version"
jq_cmd="curl -sS $url | jq ."
curl_cmd="curl -sS -o /dev/null $url"
runs=${RUNS:-5}
hyperfine --warmup 1 --runs "$runs" --export-json "$work/result.json" --style basic \
  -n morva-cli "$cli_cmd" -n "curl | jq" "$jq_cmd" -n curl "$curl_cmd" >/dev/null 2>&1

peak() {  # peak RSS in KiB over 3 runs; for a pipeline, its largest process
  local max=0 v
  for _ in 1 2 3; do
    /usr/bin/time -f '%M' -o "$work/rss" bash -c "$1" >/dev/null 2>&1 || true
    v=$(tail -n1 "$work/rss")
    [ "$v" -gt "$max" ] && max=$v
  done
  echo "$max"
}
cli_rss=$(peak "exec $cli_cmd")
jq_rss=$(peak "$jq_cmd")

python3 - "$work/result.json" "$size" "$cli_rss" "$jq_rss" <<'PY'
import json, statistics, sys
res = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
size, cli_rss, jq_rss = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
mb = size / 1e6
cli, jq, curl = res["morva-cli"], res["curl | jq"], res["curl"]
print(f"answer: {mb:.1f} MB ({size / 2**20:.1f} MiB)")
print(f"morva-cli version  median {cli:7.3f} s  peak RSS {cli_rss / 1024:7.1f} MiB ({cli_rss * 1024 / size:.2f}x the answer)")
print(f"curl | jq .        median {jq:7.3f} s  peak RSS {jq_rss / 1024:7.1f} MiB ({jq_rss * 1024 / size:.2f}x the answer)")
print(f"curl alone         median {curl:7.3f} s")
print(f"wall-time ratio morva-cli / curl | jq: {cli / jq:.3f}  (aim: <= 0.15)")
print(f"peak memory morva-cli / answer: {cli_rss * 1024 / size:.2f}  (aim: <= 2.5)")
extra = cli - curl
print(f"decode rate: {mb / extra:.0f} MB/s (answer over morva-cli's time beyond curl's)" if extra > 0 else
      "decode rate: not measurable (morva-cli no slower than curl alone)")
PY
