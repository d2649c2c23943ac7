// The window page: the play and link tiles, the slider, and the queue's rows, drawn
// from the View that the application sends. The page keeps no state of its own beyond
// what it shows; every action is a bound operation.

import { fz } from "./bridge.js";
import { icon } from "./icons.js";
import { openWelcome } from "./sheets.js";

const DOUBLE_CLICK_MS = 450;

const $ = (id) => document.getElementById(id);
const page = {
  view: null,
  sliderHeld: false,
  lastPress: { row: null, time: 0 },
  tileDrawn: new Map(), // tile element → the key of what it shows
};

function call(name, ...args) {
  return fz.call(name, ...args).catch((error) => console.error(`${name} failed:`, error));
}

// Tiles

function drawTile(tile, { iconName, on, press, note, classes, label }) {
  const key = JSON.stringify([iconName, on, press, note, classes, label]);
  if (page.tileDrawn.get(tile) === key) return;
  page.tileDrawn.set(tile, key);
  tile.querySelector(".icon").innerHTML = icon(iconName);
  tile.querySelector(".note").textContent = note || "";
  tile.className = ["tile", on ? "on" : "", press ? "press" : "", ...classes].join(" ").trim();
  tile.setAttribute("aria-label", label);
  tile.setAttribute("aria-disabled", press ? "false" : "true");
}

function renderTiles(view) {
  const stop = view.play === "stop";
  drawTile($("play"), {
    iconName: view.play,
    on: view.playOn,
    press: view.playOn,
    note: "",
    classes: [stop ? "stop" : "play"],
    label: stop ? "Stop" : "Play",
  });
  drawTile($("link"), {
    iconName: view.link,
    on: view.linkOn,
    press: view.linkPress,
    note: view.linkNote,
    classes: ["link", view.link === "spinner" ? "turning" : ""],
    label: view.linkNote ? `Copy link: ${view.linkNote}` : "Copy link",
  });
}

// The slider

function clockText(seconds) {
  const whole = Math.max(0, Math.floor(seconds));
  const h = Math.floor(whole / 3600);
  const m = String(Math.floor((whole % 3600) / 60)).padStart(2, "0");
  const s = String(whole % 60).padStart(2, "0");
  return `${h}:${m}:${s}`;
}

function renderSlider(slider) {
  const input = $("slider");
  input.min = slider.min;
  input.max = slider.max;
  input.step = slider.pages ? "1" : "any";
  input.value = slider.value;
  input.disabled = !slider.on;
  $("time").textContent = slider.label;
}

function heldLabel(slider, value) {
  if (!slider.pages) return clockText(value);
  const total = (slider.label.split(" / ")[1] || "").trim();
  return `${Math.round(value)} / ${total}`;
}

function setUpSlider() {
  const input = $("slider");
  input.addEventListener("pointerdown", () => {
    page.sliderHeld = true;
  });
  input.addEventListener("input", () => {
    page.sliderHeld = true;
    if (page.view) $("time").textContent = heldLabel(page.view.slider, Number(input.value));
  });
  input.addEventListener("change", () => {
    const slider = page.view && page.view.slider;
    if (slider && slider.on) {
      const value = Number(input.value);
      if (slider.pages) call("ShowPage", Math.round(value));
      else call("Seek", value);
    }
    releaseSlider();
  });
  for (const type of ["pointerup", "pointercancel"]) window.addEventListener(type, releaseSlider);
  input.addEventListener("keydown", (event) => event.stopPropagation());
}

// Lets go of the slider on the next turn of the event loop and shows the last view.
function releaseSlider() {
  setTimeout(() => {
    page.sliderHeld = false;
    if (page.view) renderSlider(page.view.slider);
  }, 0);
}

// Rows

function rowTooltip(row) {
  if (row.icon === "download") return "Downloading; double-click one that gave up to try again";
  if (row.off) return "Can't play this now: its file isn't there, or can't be read";
  return "";
}

function rowLabel(row) {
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

function renderRows(view) {
  const list = $("list");
  const rows = list.querySelectorAll(".row");
  for (let i = view.rows.length; i < rows.length; i++) rows[i].remove();
  view.rows.forEach((row, i) => {
    let el = rows[i];
    if (!el) {
      el = newRow();
      list.append(el);
    }
    const selected = i === view.selected;
    const classes = ["row", i % 2 ? "odd" : "even"];
    if (row.played) classes.push("played");
    if (row.now) classes.push("now");
    if (row.off) classes.push("off");
    if (selected) classes.push("selected");
    el.className = classes.join(" ");
    el.dataset.index = String(i);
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
  });
  $("hint").hidden = view.rows.length > 0;
}

function setUpRows() {
  const list = $("list");
  list.addEventListener("pointerdown", (event) => {
    if (event.button !== 0) return;
    const rowEl = event.target.closest(".row");
    const row = rowEl ? Number(rowEl.dataset.index) : -1;
    const now = performance.now();
    const last = page.lastPress;
    if (row >= 0 && last.row === row && now - last.time < DOUBLE_CLICK_MS) {
      page.lastPress = { row: null, time: 0 };
      call("PlayRow", row);
      return;
    }
    page.lastPress = { row, time: now };
    call("Select", row);
    list.focus();
  });
}

// The whole view

function render(view) {
  if (!view) return;
  page.view = view;
  renderTiles(view);
  if (!page.sliderHeld) renderSlider(view.slider);
  renderRows(view);
}

function setUpTiles() {
  $("play").addEventListener("click", () => {
    if (page.view && page.view.playOn) call("PlayClicked");
  });
  $("link").addEventListener("click", () => {
    if (page.view && page.view.linkPress) call("LinkClicked");
  });
}

function showToast({ title, text }) {
  const toast = document.createElement("div");
  toast.className = "toast";
  const strong = document.createElement("strong");
  strong.textContent = title;
  toast.append(strong, document.createTextNode(text ? ` ${text}` : ""));
  $("toasts").append(toast);
  setTimeout(() => toast.remove(), 5000);
}

async function start() {
  setUpTiles();
  setUpSlider();
  setUpRows();
  fz.on("view", render);
  fz.on("notify", showToast);
  fz.on("connected", (up) => {
    $("offline").hidden = up;
    document.body.classList.toggle("offline", !up);
  });
  try {
    const first = await fz.call("GetView");
    // A "view" event that came in meanwhile is at least as new.
    if (!page.view) render(first);
    if (await fz.call("Welcome")) openWelcome();
  } catch (error) {
    console.error("the first view failed:", error);
  }
}

start();
