#!/usr/bin/env python3
"""Measures fizzmoot-media from outside, the way its clients see it.

1. Publish to part: a small RTSP publisher of our own sends pre-encoded H.264 frames at
   30 per second and notes when each frame's last packet left; a low-latency HLS client
   (blocking playlist reloads) notes when each part is listed. Each frame's figure is the
   time from its sending to the listing of the part that holds it.
2. CPU per HLS reader: one ffmpeg publisher and 50 LL-HLS readers (each follows the
   blocking reloads and fetches every part), the server's CPU time against no readers.
3. Memory (resident set) at rest and under that load.
Runs inside a private network namespace (tests/netns.sh). Usage: mediaserver_bench.py BINARY
"""
import http.client
import os
import re
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

BIN = sys.argv[1]
RTSP, HLS, API = 58554, 58888, 59997
FPS = 30


def config(work, standby):
    paths = ("  live:\n    source: publisher\n    alwaysAvailable: yes\n"
             f"    alwaysAvailableFile: \"{standby}\"\n") if standby else "  live:\n    source: publisher\n"
    text = f"""logLevel: warn
api: yes
apiAddress: 127.0.0.1:{API}
rtmp: no
srt: no
rtsp: yes
rtspAddress: 127.0.0.1:{RTSP}
rtspTransports: [tcp]
hls: yes
hlsAddress: 127.0.0.1:{HLS}
hlsVariant: fmp4
hlsSegmentDuration: 1s
hlsPartDuration: 200ms
webrtc: no
paths:
{paths}"""
    path = os.path.join(work, "media.yml")
    with open(path, "w") as f:
        f.write(text)
    return path


def start_server(conf):
    server = subprocess.Popen([BIN, conf], stdout=subprocess.DEVNULL)
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", API), timeout=0.2).close()
            return server
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("the server did not start")


def encode_frames(work, seconds):
    """H.264 access units (lists of NAL units) from ffmpeg, as the encoder makes them."""
    path = os.path.join(work, "frames.h264")
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    f"testsrc2=s=1280x720:r={FPS}:d={seconds}", "-c:v", "libx264", "-preset", "veryfast",
                    "-profile:v", "main", "-level", "3.1", "-bf", "0", "-tune", "zerolatency", "-g", "30",
                    "-keyint_min", "30", "-sc_threshold", "0", "-b:v", "2500k", "-x264-params", "aud=1",
                    "-f", "h264", path], check=True)
    data = open(path, "rb").read()
    nals = [n for n in re.split(b"\x00\x00\x00\x01|\x00\x00\x01", data) if n]
    units, current = [], []
    for nal in nals:
        if nal[0] & 0x1F == 9:  # access unit delimiter
            if current:
                units.append(current)
            current = []
        else:
            current.append(nal.rstrip(b"\x00"))
    if current:
        units.append(current)
    return units


def rtp_packets(unit, sequence, timestamp):
    payloads = []
    for nal in unit:
        if len(nal) <= 1400:
            payloads.append(nal)
            continue
        indicator = (nal[0] & 0xE0) | 28
        for at in range(1, len(nal), 1398):
            chunk = nal[at:at + 1398]
            header = nal[0] & 0x1F
            if at == 1:
                header |= 0x80
            if at + 1398 >= len(nal):
                header |= 0x40
            payloads.append(bytes([indicator, header]) + chunk)
    packets = []
    for i, payload in enumerate(payloads):
        marker = 0x80 if i == len(payloads) - 1 else 0
        header = struct.pack(">BBHII", 0x80, marker | 96, sequence & 0xFFFF, timestamp & 0xFFFFFFFF, 0x1234)
        packets.append(b"$\x00" + struct.pack(">H", len(header) + len(payload)) + header + payload)
        sequence += 1
    return packets, sequence


def publish(units, sent):
    s = socket.create_connection(("127.0.0.1", RTSP))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def ask(text):
        s.sendall(text.encode())
        return s.recv(65536).decode(errors="replace")

    sdp = "v=0\r\ns=bench\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1\r\na=control:streamid=0\r\n"
    ask(f"ANNOUNCE rtsp://127.0.0.1:{RTSP}/live RTSP/1.0\r\nCSeq: 1\r\nContent-Type: application/sdp\r\n"
        f"Content-Length: {len(sdp)}\r\n\r\n{sdp}")
    reply = ask(f"SETUP rtsp://127.0.0.1:{RTSP}/live/streamid=0 RTSP/1.0\r\nCSeq: 2\r\n"
                "Transport: RTP/AVP/TCP;unicast;interleaved=0-1;mode=record\r\n\r\n")
    session = re.search(r"Session: ([^;\r]+)", reply).group(1)
    ask(f"RECORD rtsp://127.0.0.1:{RTSP}/live RTSP/1.0\r\nCSeq: 3\r\nSession: {session}\r\n\r\n")
    start = time.monotonic()
    sequence = 0
    for i, unit in enumerate(units):
        due = start + i / FPS
        time.sleep(max(0, due - time.monotonic()))
        packets, sequence = rtp_packets(unit, sequence, i * 90000 // FPS)
        s.sendall(b"".join(packets))
        sent[i] = time.monotonic()
    s.close()


def part_frames(body):
    """The first frame's index and the frame count of a part (video track, microseconds)."""
    at = 0
    while at + 8 <= len(body):
        size, kind = struct.unpack(">I4s", body[at:at + 8])
        if kind == b"moof":
            moof = body[at + 8:at + size]
            tfdt = moof.find(b"tfdt")
            trun = moof.find(b"trun")
            base = struct.unpack(">Q", moof[tfdt + 8:tfdt + 16])[0]
            count = struct.unpack(">I", moof[trun + 8:trun + 12])[0]
            return round(base * FPS / 1_000_000), count
        at += size
    return None, 0


def follow_parts(stop, on_part, fetch_parts=True):
    """An LL-HLS client: blocking reloads of the media playlist, then each new part."""
    connection = http.client.HTTPConnection("127.0.0.1", HLS, timeout=10)
    seen = set()
    query = ""
    while not stop.is_set():
        try:
            connection.request("GET", "/live/stream.m3u8" + query)
            response = connection.getresponse()
            text = response.read().decode()
        except (OSError, http.client.HTTPException):
            time.sleep(0.1)
            connection = http.client.HTTPConnection("127.0.0.1", HLS, timeout=10)
            continue
        listed = time.monotonic()
        if response.status != 200:
            query = ""
            time.sleep(0.05)
            continue
        sequence = int(re.search(r"#EXT-X-MEDIA-SEQUENCE:(\d+)", text).group(1))
        msn, parts_in_last = sequence - 1, 0
        for line in text.splitlines():
            if line.startswith("#EXT-X-PROGRAM-DATE-TIME"):
                msn, parts_in_last = msn + 1, 0
            elif line.startswith("#EXT-X-PART:"):
                parts_in_last += 1
                uri = re.search(r'URI="([^"]+)"', line).group(1)
                if uri not in seen:
                    seen.add(uri)
                    if fetch_parts:
                        connection.request("GET", "/live/" + uri)
                        body = connection.getresponse().read()
                        on_part(uri, body, listed)
        query = f"?_HLS_msn={msn}&_HLS_part={parts_in_last}"


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_mib(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return 0.0


def publish_to_part(work):
    units = encode_frames(work, 20)
    server = start_server(config(work, None))
    sent, listed = {}, {}
    stop = threading.Event()

    def on_part(uri, body, when):
        first, count = part_frames(body)
        if first is None:
            return
        for i in range(first, first + count):
            listed[i] = when

    publisher = threading.Thread(target=publish, args=(units, sent))
    publisher.start()
    follower = threading.Thread(target=follow_parts, args=(stop, on_part))
    follower.start()
    publisher.join()
    time.sleep(0.5)
    stop.set()
    follower.join()
    server.terminate()
    server.wait()
    delays = sorted((listed[i] - sent[i]) * 1000 for i in sent if i in listed and i >= FPS * 2)
    if not delays:
        print("publish to part: no parts were seen")
        return
    print(f"publish to part listed: median {statistics.median(delays):.0f} ms, "
          f"90th percentile {delays[int(len(delays) * 0.9)]:.0f} ms, max {delays[-1]:.0f} ms "
          f"over {len(delays)} frames (goal: under 250 ms; a part is listed when the frame after it arrives)")
    last_frames = sorted((listed[i] - sent[i]) * 1000 for i in sent if i in listed and i >= FPS * 2 and i % 6 == 5)
    if last_frames:
        print(f"  from a part's last frame: median {statistics.median(last_frames):.0f} ms")


def load(work):
    standby = os.path.join(work, "standby.mp4")
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=s=1280x720:r=30:d=4", "-f", "lavfi", "-i", "sine=r=48000:d=4",
                    "-c:v", "libx264", "-profile:v", "main", "-bf", "0", "-g", "30",
                    "-c:a", "libopus", "-ac", "2", "-ar", "48000", standby], check=True)
    server = start_server(config(work, standby))
    time.sleep(2)
    rest = rss_mib(server.pid)
    publisher = subprocess.Popen(
        ["ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i", "testsrc2=s=1280x720:r=30",
         "-re", "-f", "lavfi", "-i", "sine=r=48000", "-t", "40", "-c:v", "libx264", "-preset", "veryfast",
         "-pix_fmt", "yuv420p", "-profile:v", "main", "-level", "3.1", "-bf", "0", "-tune", "zerolatency",
         "-r", "30", "-g", "30", "-keyint_min", "30", "-sc_threshold", "0", "-b:v", "2500k",
         "-maxrate", "3000k", "-bufsize", "5000k", "-c:a", "libopus", "-b:a", "128k", "-ac", "2",
         "-ar", "48000", "-f", "rtsp", "-rtsp_transport", "tcp", f"rtsp://127.0.0.1:{RTSP}/live"])
    time.sleep(3)
    window = 8.0
    before = cpu_seconds(server.pid)
    time.sleep(window)
    idle_cpu = (cpu_seconds(server.pid) - before) / window
    stop = threading.Event()
    fetched = [0]

    def count(uri, body, when):
        fetched[0] += len(body)

    readers = [threading.Thread(target=follow_parts, args=(stop, count)) for _ in range(50)]
    for reader in readers:
        reader.start()
    time.sleep(4)
    before, bytes_before = cpu_seconds(server.pid), fetched[0]
    time.sleep(window)
    busy_cpu = (cpu_seconds(server.pid) - before) / window
    rate = (fetched[0] - bytes_before) * 8 / window / 1e6
    loaded = rss_mib(server.pid)
    stop.set()
    for reader in readers:
        reader.join()
    publisher.terminate()
    publisher.wait()
    server.terminate()
    server.wait()
    print(f"CPU: {idle_cpu * 100:.1f} % of a core with one publisher, {busy_cpu * 100:.1f} % with 50 HLS "
          f"readers too: {(busy_cpu - idle_cpu) * 100 / 50:.2f} % per reader ({rate:.0f} Mbit/s served)")
    print(f"memory (resident): {rest:.1f} MiB at rest (standby loop), {loaded:.1f} MiB with a publisher "
          f"and 50 HLS readers")


def main():
    with tempfile.TemporaryDirectory(prefix="fz-media-bench-") as work:
        publish_to_part(work)
        load(work)


if __name__ == "__main__":
    main()
