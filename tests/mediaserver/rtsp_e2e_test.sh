#!/usr/bin/env bash
# RTSP end to end with real ffmpeg and ffprobe: the standby loop, a publisher with the
# encoder's exact arguments, reading back over RTSP and HLS, switching without reconnecting,
# publisher replacement, and hostile input. Runs inside tests/netns.sh.
# Usage: rtsp_e2e_test.sh BINARY
set -uo pipefail
bin="$1"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rtsp=38554
api=39997
hls=38888
call="call-0123456789abcdef0123456789abcdef"

ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=1280x720:r=30:d=4 -f lavfi -i sine=f=440:r=48000:d=4 \
  -c:v libx264 -profile:v main -pix_fmt yuv420p -bf 0 -g 30 -c:a libopus -b:a 128k -ac 2 -ar 48000 \
  "$work/standby.mp4"

cat > "$work/media.yml" <<YAML
logLevel: info
moq: no
metrics: no
pprof: no
playback: no
api: yes
apiAddress: 127.0.0.1:$api
rtmp: no
srt: no
rtsp: yes
rtspAddress: 127.0.0.1:$rtsp
rtspTransports: [tcp]
hls: yes
hlsAddress: 127.0.0.1:$hls
hlsVariant: fmp4
hlsSegmentDuration: 1s
hlsPartDuration: 200ms
webrtc: yes
webrtcAddress: 127.0.0.1:38889
webrtcLocalUDPAddress: :38189
webrtcLocalTCPAddress: :38189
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
YAML

"$bin" "$work/media.yml" > "$work/server.log" 2>&1 &
server=$!
pids+=($server)
for _ in $(seq 50); do curl -sf -o /dev/null http://127.0.0.1:$api/v3/paths/get/live && break; sleep 0.1; done

# The countdown card's picture and sound with exactly the encoder's tail of arguments.
publish() {  # publish SECONDS PATH FREQUENCY
  ffmpeg -nostdin -loglevel error -re -f lavfi -i "color=c=black:s=1280x720:r=30:d=$1" \
    -re -f lavfi -i "sine=f=$3:r=48000" -t "$1" -vf "drawbox=x=mod(t*200\,1200):y=300:w=80:h=80:c=green:t=fill" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -profile:v main -level 3.1 -bf 0 \
    -tune zerolatency -r 30 -g 30 -keyint_min 30 -sc_threshold 0 -b:v 2500k -maxrate 3000k \
    -bufsize 5000k -c:a libopus -b:a 128k -ac 2 -ar 48000 -f rtsp -rtsp_transport tcp \
    "rtsp://127.0.0.1:$rtsp/$2"
}
field() { curl -s "http://127.0.0.1:$api/v3/paths/get/$1" | python3 -c "import json,sys; d=json.load(sys.stdin); print($2)"; }
wait_online() {  # wait_online PATH True|False
  for _ in $(seq 100); do [ "$(field "$1" "d['online']" 2>/dev/null)" = "$2" ] && return 0; sleep 0.1; done
  return 1
}

# 1. The standby loop plays before anyone publishes.
streams=$(timeout 20 ffprobe -v error -rtsp_transport tcp -show_entries stream=codec_name,width,height,sample_rate,channels \
  -of csv=p=0 "rtsp://127.0.0.1:$rtsp/live")
echo "$streams" | grep -q "^h264,1280,720" || fail "standby over RTSP: $streams"
echo "$streams" | grep -q "^opus,48000,2" || fail "standby sound over RTSP: $streams"
[ "$(field live "d['online']")" = False ] || fail "online without a publisher"

# 2. A reader that stays connected while a publisher comes and goes.
timeout 40 ffmpeg -nostdin -v error -rtsp_transport tcp -i "rtsp://127.0.0.1:$rtsp/live" -t 14 -map 0:v -flush_packets 1 \
  -f framecrc "$work/across.txt" 2> "$work/across.err" &
reader=$!
pids+=($reader)
# The reader has the standby loop before the publisher comes.
for _ in $(seq 200); do [ "$(grep -c '^0,' "$work/across.txt" 2>/dev/null)" -ge 30 ] && break; sleep 0.1; done
[ "$(grep -c '^0,' "$work/across.txt" 2>/dev/null)" -ge 30 ] || fail "the reader got no standby frames"
publish 6 live 880 &
publisher=$!
pids+=($publisher)
wait_online live True || fail "the publisher never showed as online"
[ "$(field live "d['source']['type']")" = rtspSession ] || fail "source type"
readers=$(field live "[r['type'] for r in d['readers']]")
echo "$readers" | grep -q rtspSession || fail "the RTSP reader is not listed: $readers"

# 3. Reading the publisher back over RTSP and HLS.
streams=$(timeout 20 ffprobe -v error -rtsp_transport tcp -show_entries stream=codec_name,profile,width,height \
  -of csv=p=0 "rtsp://127.0.0.1:$rtsp/live")
echo "$streams" | grep -q "^h264,Main,1280,720" || fail "publisher over RTSP: $streams"
streams=$(timeout 20 ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 \
  "http://127.0.0.1:$hls/live/index.m3u8")
echo "$streams" | grep -q "^h264,1280,720" || fail "publisher over HLS: $streams"
echo "$streams" | grep -q "^opus" || fail "sound over HLS: $streams"
readers=$(field live "[r['type'] for r in d['readers']]")
echo "$readers" | grep -q hlsMuxer || fail "the HLS muxer is not listed: $readers"

# 3b. The guest proxy's form of HLS requests: cookieCheck in the query and the Cookie header.
code=$(curl -s -o "$work/index.m3u8" -w '%{http_code}' -H 'Cookie: cookieCheck=1; guest=abc' \
  "http://127.0.0.1:$hls/live/index.m3u8?cookieCheck=1")
[ "$code" = 200 ] || fail "index.m3u8 through the proxy's form: $code"
grep -q 'CODECS="avc1.4d40[0-9a-f]*,opus"' "$work/index.m3u8" || fail "CODECS: $(cat "$work/index.m3u8")"
msn=$(curl -s "http://127.0.0.1:$hls/live/stream.m3u8?cookieCheck=1" | grep -c '^#EXTINF')
code=$(curl -s -o "$work/stream.m3u8" -w '%{http_code}' -H 'Cookie: cookieCheck=1' \
  "http://127.0.0.1:$hls/live/stream.m3u8?cookieCheck=1&_HLS_msn=$((msn + 40))&_HLS_part=0")
[ "$code" = 400 ] || fail "a blocking reload far ahead gave $code"
last=$(curl -s "http://127.0.0.1:$hls/live/stream.m3u8" | tail -1)
[[ "$last" == "#EXT-X-PRELOAD-HINT:TYPE=PART,URI="* ]] || fail "the playlist does not end with the preload hint: $last"
for target in /v3/paths/get/nothing /v3/unknown /v2/paths/list; do
  code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$api$target")
  [ "$code" = 404 ] || fail "API $target gave $code"
done
code=$(curl -s -o /dev/null -w '%{http_code}' -X PATCH -d '{"webrtcICEServers2":[{"url":"stun:stun.example.net:3478"}]}' \
  "http://127.0.0.1:$api/v3/config/global/patch")
[ "$code" = 200 ] || fail "the ICE server patch gave $code"

wait $publisher || fail "the publisher failed"
wait_online live False || fail "the path stayed online after the publisher left"
wait $reader || fail "the reader across the switch failed: $(cat "$work/across.err")"
frames=$(grep -c '^0,' "$work/across.txt")
[ "$frames" -ge 380 ] || fail "the reader across the switch got only $frames frames"
python3 - "$work/across.txt" <<'PY' || fail "timestamps went back across the switch"
import sys
last = None
for line in open(sys.argv[1]):
    if not line.startswith("0,"):
        continue
    pts = int(line.split(",")[2])
    if last is not None and pts <= last:
        sys.exit(1)
    last = pts
PY

# 4. A second publisher on "live" replaces the first; on a voice path it is refused.
publish 20 live 300 > "$work/first.err" 2>&1 &
first=$!
pids+=($first)
wait_online live True || fail "first publisher not online"
id1=$(field live "d['source']['id']")
publish 3 live 600 &
second=$!
pids+=($second)
for _ in $(seq 100); do
  id2=$(field live "d['source']['id']" 2>/dev/null)
  [ -n "$id2" ] && [ "$id1" != "$id2" ] && break
  sleep 0.1
done
[ "$id1" != "$id2" ] || fail "the second publisher did not replace the first"
wait $first && fail "the replaced publisher was not disconnected"
wait $second || fail "the replacing publisher failed"

publish 8 "$call" 500 &
owner=$!
pids+=($owner)
wait_online "$call" True || fail "the voice path did not come online"
publish 2 "$call" 700 2> "$work/intruder.err"
[ $? -ne 0 ] || fail "a second voice publisher was accepted"
[ "$(field "$call" "d['online']")" = True ] || fail "the voice owner lost the path"
publish 1 "nowhere" 700 2> /dev/null && fail "publishing to an unconfigured path was accepted"
kill $owner 2>/dev/null

# 5. Hostile clients get an error or are dropped; the server keeps serving.
exec 3<>/dev/tcp/127.0.0.1/$rtsp
printf 'OPTIONS rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: banana\r\n\r\n' >&3
read -r -t 5 status <&3
[[ "$status" == "RTSP/1.0 400"* ]] || fail "a wrong CSeq got: $status"
exec 3>&-
exec 3<>/dev/tcp/127.0.0.1/$rtsp
body=$'v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 VP9/90000\r\n'
printf 'ANNOUNCE rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 1\r\nContent-Type: application/sdp\r\nContent-Length: %d\r\n\r\n%s' ${#body} "$body" >&3
read -r -t 5 status <&3
[[ "$status" == "RTSP/1.0 415"* ]] || fail "an unknown codec got: $status"
exec 3>&-
head -c 200000 /dev/urandom > "$work/noise"
(cat "$work/noise" > /dev/tcp/127.0.0.1/$rtsp) 2>/dev/null
(printf '$\x00\xff\xff'; head -c 100 /dev/zero) > /dev/tcp/127.0.0.1/$rtsp 2>/dev/null
python3 - $rtsp <<'PY'
import socket, sys
# A publisher whose RTP packets have absurd lengths, sequence numbers and timestamps.
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
def ask(text):
    s.sendall(text.encode())
    return s.recv(4096).decode(errors="replace")
sdp = "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:streamid=0\r\n"
ask(f"ANNOUNCE rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 1\r\nContent-Type: application/sdp\r\nContent-Length: {len(sdp)}\r\n\r\n{sdp}")
reply = ask("SETUP rtsp://127.0.0.1/live/streamid=0 RTSP/1.0\r\nCSeq: 2\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1;mode=record\r\n\r\n")
session = [l.split(":")[1].split(";")[0].strip() for l in reply.split("\r\n") if l.startswith("Session")][0]
ask(f"RECORD rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 3\r\nSession: {session}\r\n\r\n")
import random
random.seed(7)
for i in range(3000):
    payload = bytes([0x80, 0x60 | (0x80 if i % 3 == 0 else 0)]) + random.randbytes(10) + bytes([random.choice([0x65, 0x41, 28, 24, 0])]) + random.randbytes(random.randint(0, 1500))
    s.sendall(b"$" + bytes([random.choice([0, 0, 1, 7])]) + len(payload).to_bytes(2, "big") + payload)
s.close()
PY
wait_online live False || fail "the hostile publisher stayed online"
kill -0 $server 2>/dev/null || fail "the server died on hostile input"
streams=$(timeout 20 ffprobe -v error -rtsp_transport tcp -show_entries stream=codec_name -of csv=p=0 \
  "rtsp://127.0.0.1:$rtsp/live")
echo "$streams" | grep -q h264 || fail "the standby loop did not come back after hostile input: $streams"

kill -TERM $server
wait $server || fail "the server did not end cleanly"
if [ $failures -gt 0 ]; then
  echo "$failures failure(s); server log:"
  tail -50 "$work/server.log"
  exit 1
fi
echo "all RTSP checks passed"
