// Where activity windows sit on the desk, as fractions of it: the first place by the kind's
// size, moves and corner resizes kept inside the desk and above the smallest size, and the
// 16:9 picture box that activity scripts draw in.

export const MIN_WIDTH_PX = 180;
export const MIN_HEIGHT_PX = 120;
export const WHOLE_DESK = Object.freeze({ x: 0, y: 0, w: 1, h: 1 });

const clamp = (value, lo, hi) => Math.min(hi, Math.max(lo, value));

// Keeps a place inside the desk (a window larger than the desk fills it).
export function insideDesk(place) {
  const w = clamp(place.w, 0, 1);
  const h = clamp(place.h, 0, 1);
  return { x: clamp(place.x, 0, 1 - w), y: clamp(place.y, 0, 1 - h), w, h };
}

// The first place of a window whose kind has `size`, given how many framed (not see-through)
// windows are open already.
export function firstPlace(size, framedCount) {
  const s = 0.035 * (framedCount % 5);
  if (size === 'full' || size === 'bare') return { ...WHOLE_DESK };
  if (size === 'small') return insideDesk({ x: 0.6 - s, y: 0.04 + s, w: 0.38, h: 0.55 });
  return insideDesk({ x: 0.08 + s, y: 0.06 + s, w: 0.8, h: 0.84 });
}

export function isWholeDesk(place) {
  return place.x === 0 && place.y === 0 && place.w === 1 && place.h === 1;
}

// `start` moved by (dx, dy) fractions of the desk.
export function moved(start, dx, dy) {
  return insideDesk({ ...start, x: start.x + dx, y: start.y + dy });
}

// `start` with one corner ("nw", "ne", "sw", "se") dragged by (dx, dy) fractions of the desk;
// the opposite corner stays, and the window keeps at least (minW, minH) fractions.
export function resized(start, corner, dx, dy, minW, minH) {
  let left = start.x;
  let top = start.y;
  let right = start.x + start.w;
  let bottom = start.y + start.h;
  const mw = Math.min(minW, 1);
  const mh = Math.min(minH, 1);
  if (corner.includes('w')) left = clamp(left + dx, 0, right - mw);
  else right = clamp(right + dx, left + mw, 1);
  if (corner.includes('n')) top = clamp(top + dy, 0, bottom - mh);
  else bottom = clamp(bottom + dy, top + mh, 1);
  return { x: left, y: top, w: right - left, h: bottom - top };
}

// The largest 16:9 box centred in a {x, y, w, h} rectangle.
export function pictureBox(rect) {
  let w = rect.w;
  let h = (w * 9) / 16;
  if (h > rect.h) { h = rect.h; w = (h * 16) / 9; }
  return { x: rect.x + (rect.w - w) / 2, y: rect.y + (rect.h - h) / 2, w, h };
}
