// The queue's rows: drawn from the view, selected and played with the mouse, and
// moved by dragging one over the others.

import { icon } from "./icons.js";
import { call } from "./call.js";

export const DOUBLE_CLICK_MS = 450;

const list = () => document.getElementById("list");
let lastPress = { row: -1, time: 0 };
let dragFrom = null; // the row a held mouse button is dragging, or null

export function rowTooltip(row) {
  if (row.icon === "download") return "Downloading; double-click one that gave up to try again";
  if (row.off) return "Can't play this now: its file isn't there, or can't be read";
  return "";
}

export function rowLabel(row) {
  const parts = [row.title, row.length];
  if (row.now) parts.push("playing");
  else if (row.played) parts.push("played");
  if (row.off) parts.push("unavailable");
  return parts.filter(Boolean).join(", ");
}

function newRow() {
  const el = document.createElement("div");
  el.setAttribute("role", "option");
  for (const part of ["mark", "kind", "title", "length"]) {
    const span = document.createElement("span");
    span.className = part;
    el.append(span);
  }
  return el;
}

function drawRow(el, row, index, selected) {
  const classes = ["row", index % 2 ? "odd" : "even"];
  if (row.played) classes.push("played");
  if (row.now) classes.push("now");
  if (row.off) classes.push("off");
  if (selected) classes.push("selected");
  el.className = classes.join(" ");
  el.dataset.index = String(index);
  el.setAttribute("aria-selected", String(selected));
  el.setAttribute("aria-label", rowLabel(row));
  const tooltip = rowTooltip(row);
  if (tooltip) el.title = tooltip;
  else el.removeAttribute("title");
  el.querySelector(".mark").textContent = row.now ? "▶" : "";
  const kind = el.querySelector(".kind");
  if (kind.dataset.icon !== row.icon) {
    kind.dataset.icon = row.icon;
    kind.innerHTML = icon(row.icon);
  }
  el.querySelector(".title").textContent = row.title;
  el.querySelector(".length").textContent = row.length;
}

export function renderRows(view) {
  const rows = list().querySelectorAll(".row");
  for (let i = view.rows.length; i < rows.length; i++) rows[i].remove();
  view.rows.forEach((row, i) => {
    let el = rows[i];
    if (!el) {
      el = newRow();
      list().append(el);
    }
    drawRow(el, row, i, i === view.selected);
  });
  document.getElementById("hint").hidden = view.rows.length > 0;
}

// The index of the row at a point of the window, or -1.
export function rowAt(x, y) {
  const hit = document.elementFromPoint(x, y);
  const el = hit && hit.closest(".row");
  return el && list().contains(el) ? Number(el.dataset.index) : -1;
}

export function scrollRowIntoView(index) {
  const el = list().querySelectorAll(".row")[index];
  if (el) el.scrollIntoView({ block: "nearest" });
}

function press(event) {
  if (event.button !== 0) return;
  const rowEl = event.target.closest(".row");
  const row = rowEl ? Number(rowEl.dataset.index) : -1;
  const now = performance.now();
  if (row >= 0 && lastPress.row === row && now - lastPress.time < DOUBLE_CLICK_MS) {
    lastPress = { row: -1, time: 0 };
    dragFrom = null;
    call("PlayRow", row);
    return;
  }
  lastPress = { row, time: now };
  dragFrom = row >= 0 ? row : null;
  call("Select", row);
  list().focus();
}

function drag(event) {
  if (dragFrom === null) return;
  if (!(event.buttons & 1)) {
    dragFrom = null;
    return;
  }
  const over = rowAt(event.clientX, event.clientY);
  if (over < 0 || over === dragFrom) return;
  call("Move", dragFrom, over);
  dragFrom = over;
}

export function setUpRows() {
  list().addEventListener("pointerdown", press);
  window.addEventListener("pointermove", drag);
  window.addEventListener("pointerup", () => {
    dragFrom = null;
  });
  // Rows are dragged by hand, not by the browser.
  list().addEventListener("dragstart", (event) => event.preventDefault());
}
