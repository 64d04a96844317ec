#!/usr/bin/env bash
# Wall time of `wharfie export` against a broker holding QUEUES queues
# (default 10000) next to curl fetching /api/queues/%2F from the management
# API, and of `wharfie publish` next to amqp-publish sending the same job
# message, in one hyperfine run. Needs the broker of scripts/start-rabbitmq.
# Prints the medians and the ratios wharfie / reference. The bench queues
# (wharfie-bench-*) are deleted at the end.
#   bench/wharfie.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
wharfie="$build/bin/wharfie"
[ -x "$wharfie" ] || { echo "bench: $wharfie not built" >&2; exit 1; }
for t in hyperfine curl amqp-publish python3; do
  command -v "$t" >/dev/null || { echo "bench: $t missing (run scripts/setup)" >&2; exit 1; }
done
bash "$root/scripts/start-rabbitmq"

user=${WHARFIE_TEST_USER:-wharfie}
password=${WHARFIE_TEST_PASSWORD:-wharfie-test}
queues=${QUEUES:-10000}
export RABBITMQ_HOST=127.0.0.1:5672 RABBITMQ_USER=$user RABBITMQ_PASSWORD=$password
amqp_url="amqp://$user:$password@127.0.0.1:5672"
api="http://127.0.0.1:15672/api"

work=$(mktemp -d)
# The management API, for filling and emptying the broker: POSTs of
# definitions declare the queues 500 at a time; deletion goes queue by
# queue.
broker() {
  python3 - "$1" "$queues" "$user" "$password" <<'PY'
import base64, http.client, json, sys
action, n, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
auth = {"Authorization": "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode(),
        "Content-Type": "application/json"}
conn = None
def call(method, path, body=None):
    # The broker closes a kept-alive connection after a while: open another.
    global conn
    for attempt in range(3):
        try:
            if conn is None:
                conn = http.client.HTTPConnection("127.0.0.1", 15672, timeout=300)
            conn.request(method, path, body=body, headers=auth)
            r = conn.getresponse()
            r.read()
            break
        except (http.client.HTTPException, OSError):
            conn = None
            if attempt == 2:
                raise
    if r.will_close:
        conn = None
    if r.status >= 400 and not (method == "DELETE" and r.status == 404):
        sys.exit(f"bench: {method} {path}: {r.status}")
if action == "fill":
    for start in range(0, n, 500):
        queues = [{"name": f"wharfie-bench-{i}", "vhost": "/", "durable": True, "auto_delete": False,
                   "arguments": {}} for i in range(start, min(n, start + 500))]
        call("POST", "/api/definitions", json.dumps({"queues": queues}))
else:
    for i in range(n):
        call("DELETE", f"/api/queues/%2F/wharfie-bench-{i}")
    call("DELETE", "/api/exchanges/%2F/wharfie-bench")
PY
}
cleanup() {
  broker empty || true
  rm -rf "$work"
}
trap cleanup EXIT
broker fill

"$wharfie" create-exchange -name wharfie-bench -type direct 2>/dev/null
"$wharfie" create-queue -name wharfie-bench-0 -exchange wharfie-bench 2>/dev/null
# The job message wharfie sends, for amqp-publish to send the same bytes.
message='{"JobID":"J1","DestinationID":"wharfie-bench-0","Notification":{"id":"","type":"UserAdded","primaryID":"",'
message+='"entry":{"dn":"","attributes":null,"operationalAttributes":{"entryUUID":"","createTimestamp":null,'
message+='"modifyTimestamp":null},"updatedAt":"0001-01-01T00:00:00Z","exclusion":false},"password":"","member":null}}'

hyperfine -N --warmup 2 --runs "${RUNS:-10}" --export-json "$work/export.json" --style basic \
  -n wharfie-export "$wharfie export" \
  -n curl-queues "curl -s -o /dev/null -u $user:$password $api/queues/%2F" >/dev/null 2>&1
hyperfine -N --warmup 5 --runs "${RUNS_PUBLISH:-50}" --export-json "$work/publish.json" --style basic \
  -n wharfie-publish "$wharfie publish -exchange wharfie-bench -queue wharfie-bench-0 -jobid J1" \
  -n amqp-publish "amqp-publish -u $amqp_url -e wharfie-bench -r wharfie-bench-0 -C text/plain -p -b '$message'" \
  >/dev/null 2>&1

python3 - "$work/export.json" "$work/publish.json" "$queues" <<'PY'
import json, statistics, sys
res = {}
for f in sys.argv[1:3]:
    res.update({r["command"]: statistics.median(r["times"]) for r in json.load(open(f))["results"]})
for name, t in res.items():
    print(f"{name:18s} median {t * 1000:9.3f} ms")
print(f"ratio wharfie-export / curl-queues ({sys.argv[3]} queues): {res['wharfie-export'] / res['curl-queues']:.3f}")
print(f"ratio wharfie-publish / amqp-publish: {res['wharfie-publish'] / res['amqp-publish']:.3f}")
PY
