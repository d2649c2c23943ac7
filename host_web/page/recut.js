// Re-cutting the "write" editor's paper pages into screen pages: 672 units wide, at least 378
// tall (16:9), a padding of 24, the 624-unit text column centred. The content of the paper
// pages is laid one below the other and cut where it has gaps, so that a screen shows a
// screenful. Works on SVG text, so that it runs without a page.

export const SCREEN_WIDTH = 672;
export const SCREEN_MIN_HEIGHT = 378;
export const PADDING = 24;
const PAGE_GAP = 16;
const END_CUT = 8;
const SCREEN_REACH = 330;
const SKIPPED = new Set(['defs', 'title', 'desc']);
const BOXES = new Set(['rect', 'svg', 'image', 'foreignObject']);

function attributes(text) {
  const found = {};
  for (const match of text.matchAll(/([\w:.-]+)\s*=\s*("([^"]*)"|'([^']*)')/g)) found[match[1]] = match[3] ?? match[4];
  return found;
}

// The root element of an SVG page: its attributes, its inner markup and its top-level
// children (name and attributes); null when it is no SVG.
export function parseSvg(svg) {
  const text = String(svg);
  const tag = /<!--[\s\S]*?-->|<!\[CDATA\[[\s\S]*?\]\]>|<\?[\s\S]*?\?>|<!DOCTYPE[^>]*>|<(\/?)([A-Za-z][\w:.-]*)((?:"[^"]*"|'[^']*'|[^'">])*?)(\/?)>/g;
  let depth = 0;
  let root = null;
  const children = [];
  for (const match of text.matchAll(tag)) {
    if (!match[2]) continue;
    const [, closing, name, rest, selfClosing] = match;
    if (closing) {
      depth -= 1;
      if (depth === 0 && root) {
        root.inner = text.slice(root.start, match.index);
        root.children = children;
        return root;
      }
      continue;
    }
    if (depth === 0) {
      if (name !== 'svg' || root) return null;
      root = { attrs: attributes(rest), start: match.index + match[0].length };
    } else if (depth === 1) {
      children.push({ name, attrs: attributes(rest) });
    }
    if (!selfClosing) depth += 1;
  }
  return null;
}

function number(value, fallback) {
  if (value === undefined) return fallback;
  const parsed = Number(String(value).trim());
  return Number.isFinite(parsed) ? parsed : NaN;
}

// The vertical extents of a page's top-level elements, sorted by top; null to give up.
export function extents(children) {
  const found = [];
  for (const { name, attrs } of children) {
    if (SKIPPED.has(name)) continue;
    let top;
    let bottom;
    if (name === 'text') {
      const y = number(attrs.y, 0);
      const size = number(attrs['font-size'], 16);
      top = y - 0.85 * size;
      bottom = y + 0.3 * size;
    } else if (BOXES.has(name)) {
      if (attrs.height === undefined) return null;
      const y = number(attrs.y, 0);
      top = y;
      bottom = y + number(attrs.height, NaN);
    } else if (name === 'line') {
      const y1 = number(attrs.y1, 0);
      const y2 = number(attrs.y2, 0);
      top = Math.min(y1, y2) - 1;
      bottom = Math.max(y1, y2) + 1;
    } else {
      return null;
    }
    if (!Number.isFinite(top) || !Number.isFinite(bottom)) return null;
    found.push({ top, bottom });
  }
  return found.sort((a, b) => a.top - b.top);
}

function pageWidth(root) {
  const width = number(root.attrs.width, NaN);
  if (Number.isFinite(width)) return width;
  const box = String(root.attrs.viewBox || '').trim().split(/[\s,]+/).map(Number);
  return box.length === 4 && Number.isFinite(box[2]) ? box[2] : 816;
}

// The screen pages for the paper pages, or the paper pages themselves when their content
// can't be measured (an element of an unknown kind, a missing height, a non-number) or when
// there is no content.
export function recutPages(paperPages) {
  const pages = [];
  let offset = 0;
  const cuts = [];
  for (const svg of paperPages) {
    const root = parseSvg(svg);
    if (!root) return paperPages;
    const found = extents(root.children);
    if (!found) return paperPages;
    if (!found.length) continue;
    const start = pages.length ? offset + PAGE_GAP : 0;
    const top = found[0].top;
    let reach = found[0].bottom;
    for (const extent of found) {
      // An extent that starts below everything above it leaves a gap to cut in.
      if (extent.top > reach) cuts.push(start + (reach + extent.top) / 2 - top);
      reach = Math.max(reach, extent.bottom);
    }
    pages.push({ root, top, height: reach - top, start, width: pageWidth(root) });
    offset = start + (reach - top);
    cuts.push(offset + END_CUT);
  }
  if (!pages.length) return paperPages;
  const end = offset;
  cuts.sort((a, b) => a - b);
  const screens = [];
  for (let from = 0; from < end;) {
    const within = cuts.filter((cut) => cut > from && cut <= from + SCREEN_REACH);
    const beyond = cuts.find((cut) => cut > from + SCREEN_REACH);
    const to = Math.min(end + END_CUT, within.length ? within[within.length - 1] : beyond ?? end);
    const height = Math.max(SCREEN_MIN_HEIGHT, to - from + 2 * PADDING);
    let body = '';
    for (const page of pages) {
      const sliceTop = Math.max(from, page.start);
      const sliceBottom = Math.min(to, page.start + page.height);
      if (sliceBottom <= sliceTop) continue;
      const x = (SCREEN_WIDTH - page.width) / 2;
      const y = PADDING + (sliceTop - from);
      const localTop = page.top + (sliceTop - page.start);
      body += `<svg x="${x}" y="${y}" width="${page.width}" height="${sliceBottom - sliceTop}" `
        + `viewBox="0 ${localTop} ${page.width} ${sliceBottom - sliceTop}" overflow="hidden">${page.root.inner}</svg>`;
    }
    screens.push(`<svg xmlns="http://www.w3.org/2000/svg" width="${SCREEN_WIDTH}" height="${height}" `
      + `viewBox="0 0 ${SCREEN_WIDTH} ${height}">${body}</svg>`);
    from = to;
  }
  return screens;
}
