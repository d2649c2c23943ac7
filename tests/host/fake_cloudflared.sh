#!/bin/bash
# A stand-in for cloudflared that prints what the real one prints on the way to a quick
# tunnel, or one of the ways it goes wrong; FIZZMOOT_FAKE_CLOUDFLARED picks which.
stamp=2024-01-01T00:00:00Z
# Holds on like a connected client until a signal stops it, running no other program (its
# box allows none): it waits on a pipe that it holds both ends of.
hold() {
  exec 5<> <(:) || echo "x ERR hold $?"
  read -r -u 5 _
}
case "${FIZZMOOT_FAKE_CLOUDFLARED:-ok}" in
ok)
  echo "$stamp INF Requesting new quick Tunnel on https://api.trycloudflare.com..."
  echo "$stamp INF |  https://quiet-river-42.trycloudflare.com  |"
  echo "$stamp INF Registered tunnel connection connIndex=0 location=test"
  hold
  ;;
registered-first)
  echo "$stamp INF Registered tunnel connection connIndex=0 location=test"
  sleep 1
  echo "$stamp INF |  https://late-address-7.trycloudflare.com  |"
  hold
  ;;
no-address)
  echo "$stamp INF Registered tunnel connection connIndex=0 location=test"
  hold
  ;;
exit)
  echo "$stamp ERR failed to reach the edge"
  exit 1
  ;;
junk)
  k=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx
  k=$k$k$k$k$k$k$k$k$k$k$k$k$k$k$k$k
  i=0
  while [ $i -lt 1024 ]; do
    printf '%s' "$k"
    i=$((i + 1))
  done
  printf '\n\001\377\000\200binary\n'
  echo "$stamp INF |  https://Quiet-River.trycloudflare.com  |"
  echo "$stamp INF |  https://a.b.trycloudflare.com  |"
  echo "$stamp INF |  https://quiet.example.com  |"
  i=0
  while [ $i -lt 2000 ]; do
    echo "$stamp ERR flood $i"
    i=$((i + 1))
  done
  echo "$stamp INF Registered tunnel connection connIndex=0 location=test"
  hold
  ;;
esac
