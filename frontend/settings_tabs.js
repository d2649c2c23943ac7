// The rows of each settings tab: a label on the left, controls and a muted note on
// the right. `tools` are the settings box's ways to act (see settings.js).

import { fz } from "./bridge.js";
import { element, button } from "./sheets.js";
import {
  openClear,
  openEncryptionOn,
  openChangePasscode,
  openEncryptionOff,
  openSettingsText,
} from "./asks.js";

export const BANDWIDTHS = [
  { value: 800, label: "Low: 800 kbit/s" },
  { value: 1500, label: "Standard: 1.5 Mbit/s" },
  { value: 2500, label: "High: 2.5 Mbit/s" },
  { value: 4000, label: "Very high: 4 Mbit/s" },
  { value: 6000, label: "Best: 6 Mbit/s" },
];

export const EFFORTS = [
  { value: "ultrafast", label: "Least" },
  { value: "superfast", label: "Less" },
  { value: "veryfast", label: "Standard" },
  { value: "faster", label: "More" },
  { value: "fast", label: "Much more" },
  { value: "medium", label: "Most" },
];

const SOUND_LIMIT = 3;
const GUESTS_FOR_UPLOAD = 4;
const AUDIO_KBPS = 128;

// The upload that four guests need at a bit rate in kbit/s, as the note shows it.
export function uploadNeeded(kbps) {
  const total = (kbps + AUDIO_KBPS) * GUESTS_FOR_UPLOAD;
  if (total < 1000) return `${total} kbit/s`;
  return `${Number((total / 1000).toFixed(1))} Mbit/s`;
}

// A sound shift as the settings show it: "0 s", "0.25 s later", "1.50 s earlier".
export function soundText(seconds) {
  if (Math.abs(seconds) < 0.005) return "0 s";
  return `${Math.abs(seconds).toFixed(2)} s ${seconds > 0 ? "later" : "earlier"}`;
}

function row(label, controls, note) {
  const el = element("div", "settings-row");
  el.append(element("div", "settings-label", label));
  const right = element("div", "settings-controls");
  const line = element("div", "settings-line");
  line.append(...controls);
  right.append(line);
  if (note) right.append(element("p", "settings-note", note));
  el.append(right);
  return el;
}

function number(prefs, field, { min, max, unit, label }, tools) {
  const input = element("input");
  input.type = "number";
  input.min = String(min);
  input.max = String(max);
  input.step = "1";
  input.value = String(prefs[field]);
  input.setAttribute("aria-label", label);
  input.addEventListener("change", () => {
    const text = input.value.trim();
    const value = Number(text);
    if (text === "" || !Number.isFinite(value)) {
      input.value = String(tools.current()[field]); // as last kept, not as first drawn
      return;
    }
    tools.change(field, value);
  });
  return [input, element("span", "unit", unit)];
}

function check(prefs, field, label, tools) {
  const wrap = element("label", "settings-check");
  const input = element("input");
  input.type = "checkbox";
  input.checked = Boolean(prefs[field]);
  input.addEventListener("change", () => tools.change(field, input.checked));
  wrap.append(input, element("span", "", label));
  return wrap;
}

// A list of choices; a current value that is not among them shows as one more choice.
function choice(choices, current, label, onChoose) {
  const select = element("select");
  select.setAttribute("aria-label", label);
  const all = choices.some((c) => c.value === current)
    ? choices
    : [...choices, { value: current, label: String(current) }];
  for (const c of all) {
    const option = element("option", "", c.label);
    option.value = String(c.value);
    option.selected = c.value === current;
    select.append(option);
  }
  select.addEventListener("change", () => {
    const picked = all.find((c) => String(c.value) === select.value);
    if (picked) onChoose(picked.value);
  });
  return select;
}

function generalRows(prefs, tools) {
  const update = prefs.update || {};
  const updateControls = [
    check(prefs, "checkUpdates", "Check automatically", tools),
    check(prefs, "installUpdates", "Install automatically", tools),
    button("Check Now", async () => {
      await fz.call("CheckForUpdates").catch(() => {});
      tools.reload();
    }),
  ];
  if (update.ready)
    updateControls.push(button("Restart to Update", () => fz.call("RestartToUpdate").catch(() => {})));
  if (update.text) updateControls.push(element("span", "settings-text", update.text));
  return [
    row(
      "Countdown",
      number(prefs, "countdown", { min: 0, max: 600, unit: "seconds", label: "Countdown" }, tools),
      "A pause before each movie, so everyone is ready.",
    ),
    row(
      "Skip",
      number(prefs, "skip", { min: 0, max: 600, unit: "minutes of the first movie", label: "Skip" }, tools),
      "To start partway in.",
    ),
    row("Notifications", [check(prefs, "notify", "A friend arrives or a download finishes", tools)]),
    row("Version", [
      element("span", "settings-text", update.version === "dev" ? "Development build" : update.version || ""),
    ]),
    row("Updates", updateControls),
  ];
}

function soundControls(prefs, tools) {
  if (!prefs.soundFor) return [element("span", "settings-text", "Play a movie to use this.")];
  const slider = element("input");
  slider.type = "range";
  slider.min = String(-SOUND_LIMIT);
  slider.max = String(SOUND_LIMIT);
  slider.step = "0.05";
  slider.value = String(prefs.sound || 0);
  slider.setAttribute("aria-label", "Sound sync");
  const shown = element("span", "settings-text sound-shift", soundText(prefs.sound || 0));
  const send = async (value) => {
    let message;
    try {
      message = await fz.call("SetSound", value);
    } catch (failure) {
      message = String(failure.message || failure);
    }
    tools.holdSound(false);
    tools.setStatus(message || "");
    if (message) tools.reload();
  };
  slider.addEventListener("pointerdown", () => tools.holdSound(true));
  slider.addEventListener("input", () => {
    tools.holdSound(true);
    shown.textContent = soundText(Number(slider.value));
  });
  slider.addEventListener("change", () => send(Number(slider.value)));
  const reset = button("Reset", () => {
    slider.value = "0";
    shown.textContent = soundText(0);
    send(0);
  });
  return [element("span", "", "Earlier"), slider, element("span", "", "Later"), shown, reset];
}

function streamingRows(prefs, tools) {
  return [
    row(
      "Bandwidth",
      [choice(BANDWIDTHS, prefs.bitrate, "Bandwidth", (v) => tools.change("bitrate", v, { redraw: true }))],
      `Lower this if the video stutters. 4 friends need ${uploadNeeded(prefs.bitrate)} of upload.`,
    ),
    row(
      "Encoding effort",
      [choice(EFFORTS, prefs.preset, "Encoding effort", (v) => tools.change("preset", v, { redraw: true }))],
      "More looks sharper. Lower this if your computer runs hot.",
    ),
    row("Sound sync", soundControls(prefs, tools), "Moves the sound for everyone."),
  ];
}

function networkRows(prefs, tools) {
  return [
    row(
      "Guests",
      number(prefs, "maxViewers", { min: 0, max: 1000, unit: "at most", label: "Guests" }, tools),
      "Anyone after that is asked to try again later. 0 means no limit.",
    ),
    row(
      "Router",
      [check(prefs, "openRouterPorts", "Let video go straight to friends", tools)],
      "Smoother video. Your router opens a door while the party is on and closes it after. Safe to leave on.",
    ),
  ];
}

function downloadsRows(prefs, tools) {
  const now = [element("span", "settings-text", prefs.cache || "Nothing")];
  if (prefs.cache) now.push(button("Clear Download Cache…", () => tools.detour(openClear)));
  return [
    row(
      "Keep up to",
      number(prefs, "cacheGB", { min: 0, max: 100000, unit: "GB of downloads", label: "Keep up to" }, tools),
      "When it fills up, the oldest downloads are deleted.",
    ),
    row("Downloaded now", now),
  ];
}

// Runs an account operation: its message shows in the status line, else the tab is read again.
async function accountCall(tools, name, ...args) {
  let message;
  try {
    message = await fz.call(name, ...args);
  } catch (failure) {
    message = String(failure.message || failure);
  }
  if (message) tools.setStatus(message);
  else tools.reopen();
}

function accountsRows(prefs, tools) {
  const list = element("div", "accounts");
  const accounts = prefs.accounts || [];
  if (!accounts.length) list.append(element("span", "settings-text", "No saved logins."));
  for (const account of accounts) {
    const line = element("div", "account");
    line.append(
      element("span", "account-site", account.site),
      element("span", "account-user", account.user),
      button("Remove", () => accountCall(tools, "RemoveAccount", account.site)),
    );
    list.append(line);
  }
  const form = element("div", "account-form");
  const inputs = ["Site", "Username", "Password"].map((label) => {
    const input = element("input");
    input.type = label === "Password" ? "password" : "text";
    input.placeholder = label;
    input.setAttribute("aria-label", label);
    input.spellcheck = false;
    return input;
  });
  form.append(
    element("span", "settings-text", "Add a login"),
    ...inputs,
    button("Save", () => accountCall(tools, "SaveAccount", ...inputs.map((i) => i.value))),
  );
  return [row("", [list, form], "For download sites that need a password.")];
}

function securityRows(prefs, tools) {
  const party = prefs.sealed
    ? [
        element("span", "settings-text", "Encrypted"),
        button("Change Passcode…", () => tools.detour(openChangePasscode)),
        button("Stop Using Encryption…", () => tools.detour(openEncryptionOff)),
      ]
    : [
        element("span", "settings-text", "Not encrypted"),
        button("Use Encryption…", () => tools.detour(openEncryptionOn)),
      ];
  return [
    row("Party file", party, "Locks your list and settings with a passcode."),
    row(
      "As text",
      [button("Edit as Text…", () => tools.detour(openSettingsText))],
      "Every setting, for people who like to edit them by hand.",
    ),
  ];
}

const ROWS = {
  general: generalRows,
  streaming: streamingRows,
  network: networkRows,
  downloads: downloadsRows,
  accounts: accountsRows,
  security: securityRows,
};

export function settingsRows(tab, prefs, tools) {
  return ROWS[tab](prefs, tools);
}
