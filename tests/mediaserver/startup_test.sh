#!/usr/bin/env bash
# Start-up of fizzmoot-media: configuration errors, busy ports, log levels and signals.
# Runs inside a private network namespace (tests/netns.sh); usage: startup_test.sh BINARY
set -uo pipefail
bin="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=320x180:r=30:d=1 -f lavfi -i sine=r=48000:d=1 \
  -c:v libx264 -profile:v main -bf 0 -g 30 -c:a libopus -ac 2 -ar 48000 "$work/standby.mp4"

config() {  # config LOGLEVEL EXTRA_LINE
  cat <<YAML
logLevel: $1
moq: no
metrics: no
pprof: no
playback: no
api: yes
apiAddress: 127.0.0.1:29997
rtmp: no
srt: no
rtsp: yes
rtspAddress: 127.0.0.1:28554
rtspTransports: [tcp]
hls: yes
hlsAddress: 127.0.0.1:28888
hlsVariant: fmp4
hlsSegmentDuration: 1s
hlsPartDuration: 200ms
webrtc: yes
webrtcAddress: 127.0.0.1:28889
webrtcLocalUDPAddress: :28189
webrtcLocalTCPAddress: :28189
webrtcIPsFromInterfaces: yes
webrtcAdditionalHosts: []
webrtcICEServers2: []
authInternalUsers:
  - user: any
    pass:
    ips: ['127.0.0.1', '::1']
    permissions: [{action: publish}, {action: read}, {action: api}]
paths:
  live:
    source: publisher
    alwaysAvailable: yes
    alwaysAvailableFile: "$work/standby.mp4"
  "~^call-[0-9a-f]{32}\$":
    source: publisher
    overridePublisher: no
$2
YAML
}

wait_port() {
  for _ in $(seq 50); do
    (echo > /dev/tcp/127.0.0.1/$1) 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Bad starts: exit code 1 and a clear line on standard error.
expect_refusal() {  # expect_refusal NAME EXPECTED_TEXT ARGS...
  local name="$1" expected="$2"
  shift 2
  "$bin" "$@" > "$work/out" 2> "$work/err"
  local code=$?
  [ "$code" = 1 ] || fail "$name: exit code $code, wanted 1"
  grep -q -- "$expected" "$work/err" || fail "$name: stderr lacks '$expected': $(cat "$work/err")"
}
expect_refusal "no argument" "usage"
expect_refusal "missing file" "cannot read" "$work/nothing.yml"
config warn "colour: blue" > "$work/unknown.yml"
expect_refusal "unknown key" "unknown key 'colour'" "$work/unknown.yml"
config warn "" | sed 's/hlsPartDuration: 200ms/hlsPartDuration: soon/' > "$work/badvalue.yml"
expect_refusal "bad value" "hlsPartDuration" "$work/badvalue.yml"
config warn "" | sed "s#$work/standby.mp4#$work/missing.mp4#" > "$work/nostandby.yml"
expect_refusal "missing standby clip" "missing.mp4" "$work/nostandby.yml"
head -c 5000 /dev/urandom > "$work/noise.mp4"
config warn "" | sed "s#$work/standby.mp4#$work/noise.mp4#" > "$work/noisestandby.yml"
expect_refusal "broken standby clip" "noise.mp4" "$work/noisestandby.yml"

# A port in use: clear error, exit 1.
config info "" > "$work/good.yml"
python3 -c 'import socket,time
s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 28554)); s.listen(); time.sleep(30)' &
holder=$!
wait_port 28554 || fail "the port holder did not start"
expect_refusal "port in use" "127.0.0.1:28554.*in use" "$work/good.yml"
kill $holder; wait $holder 2>/dev/null

# A good start: every port opens, info lines on standard output; SIGTERM and SIGINT end it.
for signal in TERM INT; do
  "$bin" "$work/good.yml" > "$work/out" 2> "$work/err" &
  pid=$!
  for port in 29997 28554 28888 28889; do wait_port $port || fail "port $port did not open"; done
  grep -q "INF" "$work/out" || fail "no info lines on standard output"
  kill -$signal $pid
  wait $pid
  code=$?
  [ "$code" = 0 ] || fail "SIGTERM/SIGINT ($signal) gave exit code $code"
  grep -q "shutting down" "$work/out" || fail "no shutdown line after SIG$signal"
done

# At level warn the info lines stay out.
config warn "" > "$work/quiet.yml"
"$bin" "$work/quiet.yml" > "$work/out" 2> "$work/err" &
pid=$!
wait_port 29997 || fail "quiet server did not start"
curl -s -o /dev/null http://127.0.0.1:29997/v3/paths/get/live
kill -TERM $pid; wait $pid
if grep -q "INF" "$work/out"; then fail "info lines at level warn"; fi

# Servers switched off stay off.
config warn "" | sed 's/^hls: yes/hls: no/; s/^webrtc: yes/webrtc: no/' > "$work/off.yml"
"$bin" "$work/off.yml" > "$work/out" 2> "$work/err" &
pid=$!
wait_port 29997 || fail "server without HLS did not start"
(echo > /dev/tcp/127.0.0.1/28888) 2>/dev/null && fail "HLS listens although switched off"
(echo > /dev/tcp/127.0.0.1/28889) 2>/dev/null && fail "WebRTC listens although switched off"
kill -TERM $pid; wait $pid

if [ $failures -gt 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "all start-up checks passed"
