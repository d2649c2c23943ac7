#!/usr/bin/env bash
# Makes the standby clip the media server loops while nothing is published: 4 s of a calm
# dark card saying "Fizzmoot" and "waiting for the show" with three softly breathing dots,
# over silence. 1280 x 720 H.264 (main profile) and Opus 48 kHz stereo in MP4.
# Usage: make-standby.sh OUTPUT.mp4   (needs ffmpeg and fontconfig's monospaced font)
set -euo pipefail
out="${1:?usage: make-standby.sh OUTPUT.mp4}"
mkdir -p "$(dirname "$out")"

font="$(fc-match -f '%{file}' monospace 2>/dev/null || true)"
case "$font" in
  /*) ;;
  *) font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ;;
esac
if [ ! -f "$font" ] || [[ "$font" =~ [\\\':,\;=\[\]] ]]; then
  font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
fi

# Each dot breathes once in the clip's 4 s, a third of a cycle after the one before, so the
# loop has no seam.
dot() {
  local x="$1" phase="$2"
  printf "drawtext=fontfile=%s:text='●':fontcolor=0x00ff00:fontsize=28:x=(w/2)+(%s):y=h/2+96:alpha='0.25+0.6*pow(sin(PI*(t/4+%s))\\,2)'" \
    "$font" "$x" "$phase"
}

filter="drawtext=fontfile=$font:text='Fizzmoot':fontcolor=white:fontsize=96:x=(w-tw)/2:y=h/2-120"
filter+=",drawtext=fontfile=$font:text='waiting for the show':fontcolor=0x8e8e93:fontsize=36:x=(w-tw)/2:y=h/2+10"
filter+=",$(dot -70 0),$(dot -14 0.3333),$(dot 42 0.6667)"

"${FFMPEG:-ffmpeg}" -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i "color=c=0x0e1020:s=1280x720:r=30:d=4" \
  -f lavfi -i "anullsrc=r=48000:cl=stereo" \
  -vf "$filter" -t 4 \
  -c:v libx264 -preset medium -profile:v main -level 3.1 -pix_fmt yuv420p -r 30 -g 30 -bf 0 \
  -c:a libopus -b:a 64k -ac 2 -ar 48000 \
  -movflags +faststart -f mp4 "$out.part"
mv "$out.part" "$out"
