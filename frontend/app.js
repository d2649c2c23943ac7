// The window page: the play and link tiles, the slider, and the queue's rows, drawn
// from the View that the application sends; the sheets the menu asks for; the keys,
// file drops and the browser shell's menu. The page keeps no state of its own beyond
// what it shows: every action is a bound operation.

import { fz } from "./bridge.js";
import { renderTiles, setUpTiles } from "./tiles.js";
import { renderSlider, setUpSlider } from "./slider.js";
import { renderRows, setUpRows } from "./rows.js";
import { setUpKeyboard } from "./keyboard.js";
import { setUpDrop } from "./drop.js";
import { setUpMenu } from "./menu.js";
import { renderLock, isLocked, showPasscodeSheet } from "./lock.js";
import { sheetOpen } from "./sheets.js";
import { call } from "./call.js";
import { openSettings } from "./settings.js";
import * as asks from "./asks.js";

let view = null; // the last view received
const currentView = () => view;

function render(next) {
  if (!next) return;
  view = next;
  renderLock(next);
  renderTiles(next);
  renderSlider(next.slider);
  renderRows(next);
}

// The sheets the menu asks for by name. While the party is locked, a sheet that
// closes gives way to the passcode sheet again.
const SHEETS = {
  prefs: () => openSettings(),
  updates: () => openSettings("general"),
  settings: asks.openSettingsText,
  link: asks.openLinkSheet,
  keys: asks.openKeys,
  welcome: asks.openWelcome,
  log: asks.openLog,
  clear: asks.openClear,
  erase: asks.openErase,
  on: asks.openEncryptionOn,
  change: asks.openChangePasscode,
  off: asks.openEncryptionOff,
};

function ask(name) {
  const open = SHEETS[name];
  if (!open) return;
  open(isLocked() ? { back: showPasscodeSheet } : {});
}

// Undo and redo from the menu: a text field's own, else the queue's last removal.
function edit(what) {
  const focused = document.activeElement;
  const typing = focused && (focused.tagName === "TEXTAREA" ||
    (focused.tagName === "INPUT" && /^(text|password|search|url|email|number)$/.test(focused.type)));
  if (typing) {
    document.execCommand(what === "redo" ? "redo" : "undo");
    return;
  }
  if (sheetOpen()) return;
  call(what === "redo" ? "RedoRemove" : "UndoRemove");
}

function showToast({ title, text }) {
  const toast = document.createElement("div");
  toast.className = "toast";
  const strong = document.createElement("strong");
  strong.textContent = title;
  toast.append(strong, document.createTextNode(text ? ` ${text}` : ""));
  document.getElementById("toasts").append(toast);
  setTimeout(() => toast.remove(), 5000);
}

async function start() {
  setUpMenu(fz);
  setUpTiles(currentView);
  setUpSlider();
  setUpRows();
  setUpKeyboard(currentView);
  setUpDrop(fz);
  fz.on("view", render);
  fz.on("ask", ask);
  fz.on("edit", edit);
  fz.on("notify", showToast);
  fz.on("connected", (up) => {
    document.getElementById("offline").hidden = up;
    document.body.classList.toggle("offline", !up);
  });
  try {
    const first = await fz.call("GetView");
    // A "view" event that came in meanwhile is at least as new.
    if (!view) render(first);
    if (await fz.call("Welcome")) asks.openWelcome();
  } catch (error) {
    console.error("the first view failed:", error);
  }
}

start();
