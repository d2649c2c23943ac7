// Room's page: a canvas with a 16 × 9 grid over the picture; each guest a dot coloured by
// their name, walking toward their target at a quarter of the frame width a second, the name
// under it and their chat lines as a bubble for 6 s. A click or tap inside the picture sends
// "go"; "avatar" events move dots (a newcomer from the left edge), "gone" removes one.
import { h } from './lib.js';

const SPEED = 0.25;  // frame widths per second
const BUBBLE_MS = 6000;
const DOT = 0.018;   // of the frame width

function colorOf(name) {
  let hash = 0;
  for (const ch of String(name)) hash = (hash * 31 + ch.codePointAt(0)) >>> 0;
  return `hsl(${hash % 360}, 80%, 60%)`;
}

function clamp01(v) {
  const n = Number(v);
  return Number.isFinite(n) ? Math.min(1, Math.max(0, n)) : 0;
}

export default function start(ctx, view) {
  const canvas = h('canvas', { class: 'room-canvas', style: 'position:absolute;inset:0;width:100%;height:100%;touch-action:none;' });
  const hint = h('div', { class: 'room-hint', style: 'position:absolute;left:0;right:0;bottom:0.5em;text-align:center;color:#33ff66;font:15px ui-monospace,monospace;pointer-events:none;' });
  ctx.layer.append(canvas, hint);
  const dots = new Map();  // id -> {name, x, y, tx, ty, bubble, until}
  let frame = null;
  let lastT = performance.now();

  function place(avatar, from) {
    if (!avatar || typeof avatar !== 'object') return;
    const id = Number(avatar.id);
    let dot = dots.get(id);
    if (!dot) {
      const start = Array.isArray(from) ? from : [avatar.x, avatar.y];
      dot = { x: clamp01(start[0]), y: clamp01(start[1]), bubble: '', until: 0 };
      dots.set(id, dot);
    }
    dot.name = String(avatar.name ?? '');
    dot.tx = clamp01(avatar.x);
    dot.ty = clamp01(avatar.y);
    wake();
  }

  function fromView(v) {
    const list = v && Array.isArray(v.avatars) ? v.avatars : [];
    const seen = new Set();
    for (const avatar of list) {
      if (!avatar || typeof avatar !== 'object') continue;
      seen.add(Number(avatar.id));
      place(avatar, null);
    }
    for (const id of [...dots.keys()]) if (!seen.has(id)) dots.delete(id);
    const me = ctx.me();
    hint.textContent = dots.has(Number(me.id)) ? '' : me.name ? 'Click to walk in' : 'Join the chat to walk in';
    wake();
  }

  function draw(t) {
    frame = null;
    const dt = Math.min(0.1, (t - lastT) / 1000);
    lastT = t;
    const ratio = window.devicePixelRatio || 1;
    const rect = canvas.getBoundingClientRect();
    canvas.width = Math.round(rect.width * ratio);
    canvas.height = Math.round(rect.height * ratio);
    const g = canvas.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    const box = ctx.videoBox();
    g.strokeStyle = 'rgba(51, 255, 102, 0.18)';
    g.lineWidth = 1;
    for (let i = 0; i <= 16; i += 1) { g.beginPath(); g.moveTo(box.x + (box.w * i) / 16, box.y); g.lineTo(box.x + (box.w * i) / 16, box.y + box.h); g.stroke(); }
    for (let j = 0; j <= 9; j += 1) { g.beginPath(); g.moveTo(box.x, box.y + (box.h * j) / 9); g.lineTo(box.x + box.w, box.y + (box.h * j) / 9); g.stroke(); }
    let moving = false;
    const now = Date.now();
    for (const dot of dots.values()) {
      const step = SPEED * dt;
      const dx = dot.tx - dot.x;
      const dy = (dot.ty - dot.y) * (box.h / Math.max(box.w, 1));
      const dist = Math.hypot(dx, dy);
      if (dist > step) {
        dot.x += (dx / dist) * step;
        dot.y += ((dot.ty - dot.y) / dist) * step;
        moving = true;
      } else {
        dot.x = dot.tx;
        dot.y = dot.ty;
      }
      const x = box.x + dot.x * box.w;
      const y = box.y + dot.y * box.h;
      const r = Math.max(6, DOT * box.w);
      g.fillStyle = colorOf(dot.name);
      g.beginPath(); g.arc(x, y, r, 0, Math.PI * 2); g.fill();
      g.fillStyle = '#fff';
      g.font = '13px ui-monospace, monospace';
      g.textAlign = 'center';
      g.fillText(dot.name, x, y + r + 14);
      if (dot.bubble && dot.until > now) {
        moving = true;
        const width = Math.min(240, g.measureText(dot.bubble).width + 12);
        g.fillStyle = 'rgba(0, 0, 0, 0.75)';
        g.fillRect(x - width / 2, y - r - 30, width, 22);
        g.fillStyle = '#fff';
        g.fillText(dot.bubble, x, y - r - 14, width - 8);
      }
    }
    if (moving) wake();
  }

  function wake() {
    if (frame === null) frame = requestAnimationFrame(draw);
  }

  canvas.addEventListener('pointerdown', (event) => {
    const layer = ctx.layer.getBoundingClientRect();
    const box = ctx.videoBox();
    const x = (event.clientX - layer.left - box.x) / box.w;
    const y = (event.clientY - layer.top - box.y) / box.h;
    if (x < 0 || x > 1 || y < 0 || y > 1) return;
    ctx.send({ kind: 'go', x: Math.round(x * 10000) / 10000, y: Math.round(y * 10000) / 10000 });
  });

  fromView(view);
  return {
    view(next) { fromView(next); },
    message(m) {
      if (!m || typeof m !== 'object') return;
      if (m.kind === 'avatar') {
        place(m.avatar, m.from);
        const me = ctx.me();
        if (m.avatar && Number(m.avatar.id) === Number(me.id)) hint.textContent = '';
      } else if (m.kind === 'gone') {
        dots.delete(Number(m.who));
        wake();
      }
    },
    said(name, text) {
      for (const dot of dots.values()) {
        if (dot.name === name) { dot.bubble = String(text).slice(0, 80); dot.until = Date.now() + BUBBLE_MS; }
      }
      wake();
    },
    resize() { wake(); },
    stop() { if (frame !== null) cancelAnimationFrame(frame); },
  };
}
