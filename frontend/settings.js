// The settings: a box with six tabs over the sheet layer. Every change sends the whole
// edited preferences to the application; a refusal shows in the status line and the
// settings are read again.

import { fz } from "./bridge.js";
import { icon } from "./icons.js";
import { openCustomSheet, closeSheet, element, button } from "./sheets.js";
import { settingsRows } from "./settings_tabs.js";

const BUSY_POLL_MS = 700;
const SOUND_POLL_MS = 1000;

export const TABS = [
  { id: "general", name: "General" },
  { id: "streaming", name: "Streaming" },
  { id: "network", name: "Network" },
  { id: "downloads", name: "Downloads" },
  { id: "accounts", name: "Accounts" },
  { id: "security", name: "Security" },
];

let lastTab = "general"; // the tab last shown, for the next "prefs"
let open = null; // the open settings: { prefs, tab, status, timer, soundHeld, ... }

// Opens the settings on a tab (the last one shown by default).
export async function openSettings(tab = lastTab) {
  let prefs;
  try {
    prefs = await fz.call("Prefs");
  } catch (failure) {
    console.error("the settings could not be read:", failure);
    prefs = null;
  }
  if (!prefs) return;
  const box = element("div", "sheet settings");
  box.setAttribute("role", "dialog");
  box.setAttribute("aria-modal", "true");
  box.tabIndex = -1;
  const state = { prefs, tab, status: "", timer: null, soundHeld: false, box };
  const sheet = openCustomSheet(box, {
    onEscape: () => closeSheet(),
    onClose: () => {
      clearInterval(state.timer);
      if (open === state) open = null;
    },
  });
  state.sheet = sheet;
  open = state;
  draw(state);
  box.focus();
}

// Leaves the settings for another sheet that comes back to this tab when it closes.
function detour(state, opener) {
  const tab = state.tab;
  opener({ back: () => openSettings(tab) });
}

async function reload(state) {
  try {
    const prefs = await fz.call("Prefs");
    if (open !== state || !prefs) return;
    state.prefs = prefs;
  } catch {
    return;
  }
  draw(state);
}

// Sends the edited preferences with one change; `redraw` when a list choice changed.
async function change(state, field, value, { redraw = false } = {}) {
  const edited = { ...state.prefs, [field]: value };
  let message;
  try {
    message = await fz.call("SetPrefs", edited);
  } catch (failure) {
    message = String(failure.message || failure);
  }
  if (open !== state) return;
  if (message) {
    state.status = message;
    await reload(state);
    return;
  }
  state.prefs = edited;
  state.status = "";
  if (redraw) draw(state);
  else showStatus(state);
}

function showStatus(state) {
  const line = state.box.querySelector(".settings-status");
  if (line) line.textContent = state.status;
}

function switchTab(state, tab) {
  state.tab = tab;
  state.status = "";
  lastTab = tab;
  draw(state);
}

function drawTabs(state) {
  const bar = element("div", "settings-tabs");
  bar.setAttribute("role", "tablist");
  for (const tab of TABS) {
    const b = button("", () => switchTab(state, tab.id), tab.id === state.tab ? "on" : "");
    b.setAttribute("role", "tab");
    b.setAttribute("aria-selected", String(tab.id === state.tab));
    const glyph = element("span", "tab-icon");
    glyph.innerHTML = icon(tab.id);
    b.append(glyph, element("span", "tab-name", tab.name));
    bar.append(b);
  }
  return bar;
}

// Keeps the tab's timer: reading again while an update is busy (General), or watching
// for the movie whose sound can be shifted (Streaming).
function startTimer(state) {
  clearInterval(state.timer);
  state.timer = null;
  if (state.tab === "general" && state.prefs.update && state.prefs.update.busy) {
    state.timer = setInterval(() => reload(state), BUSY_POLL_MS);
  } else if (state.tab === "streaming") {
    state.timer = setInterval(async () => {
      if (state.soundHeld) return;
      let prefs;
      try {
        prefs = await fz.call("Prefs");
      } catch {
        return;
      }
      if (open !== state || state.soundHeld || !prefs) return;
      const changed = prefs.soundFor !== state.prefs.soundFor;
      state.prefs = { ...state.prefs, soundFor: prefs.soundFor, sound: prefs.sound };
      if (changed) draw(state);
    }, SOUND_POLL_MS);
  }
}

function draw(state) {
  const { box } = state;
  const name = TABS.find((tab) => tab.id === state.tab).name;
  const head = element("div", "settings-head");
  head.append(element("h2", "sheet-title", name), button("Done", () => closeSheet(), "main"));
  box.setAttribute("aria-label", `Settings: ${name}`);
  const rows = element("div", "settings-rows");
  const tools = {
    current: () => state.prefs,
    change: (field, value, options) => change(state, field, value, options),
    reload: () => reload(state),
    detour: (opener) => detour(state, opener),
    reopen: () => openSettings(state.tab),
    setStatus: (text) => {
      state.status = text;
      showStatus(state);
    },
    holdSound: (held) => {
      state.soundHeld = held;
    },
  };
  for (const row of settingsRows(state.tab, state.prefs, tools)) rows.append(row);
  const status = element("p", "settings-status", state.status);
  status.setAttribute("role", "status");
  box.replaceChildren(head, drawTabs(state), rows, status);
  startTimer(state);
}
