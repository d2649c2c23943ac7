// The sheets that the menu asks for by name, and the ones the settings open. Every
// opener takes { back }: what to do when the sheet closes (the settings pass a way
// back to the tab they came from).

import { fz } from "./bridge.js";
import { openSheet, element, button } from "./sheets.js";
import { copyText } from "./clipboard.js";
import { openLinkSheet } from "./link_sheet.js";

const LOG_POLL_MS = 1000;

export function openWelcome({ back } = {}) {
  openSheet({
    title: "Welcome to Fizzmoot",
    steps: ["Drag in a movie", "Copy the link and send it to friends", "Press Play"],
    main: "Get Started",
    cancellable: false,
    dismissable: true,
    back,
  });
}

// Written as the menu writes them: Ctrl, Shift and Alt by name.
const SHORTCUTS = [
  ["↑ ↓", "Select a row"],
  ["Return", "Play it"],
  ["⌫", "Remove it"],
  ["Ctrl+Z  Ctrl+Shift+Z", "Undo, redo"],
  ["← →", "Turn the page"],
  ["Ctrl+L", "Add a download link"],
  ["Ctrl+R", "Clear played files"],
  ["Ctrl+,", "Settings"],
  ["Ctrl+Alt+L", "Show the log"],
  ["Ctrl+?", "Help"],
];

export function openKeys({ back } = {}) {
  const table = element("table", "keys");
  for (const [keys, meaning] of SHORTCUTS) {
    const row = element("tr");
    row.append(element("td", "keys-key", keys), element("td", "", meaning));
    table.append(row);
  }
  openSheet({
    title: "Keyboard Shortcuts",
    body: table,
    main: "Done",
    cancellable: false,
    dismissable: true,
    back,
  });
}

// The log, read again every second; it stays at the end when it was scrolled there.
export function openLog({ back } = {}) {
  const box = element("pre", "log-box");
  box.tabIndex = 0;
  let text = "";
  let timer = null;
  const refresh = async () => {
    let fresh;
    try {
      fresh = (await fz.call("LogText")) || "";
    } catch {
      return;
    }
    if (fresh === text && box.textContent) return;
    text = fresh;
    const atEnd = box.scrollTop + box.clientHeight >= box.scrollHeight - 4;
    box.textContent = text || "Nothing yet.";
    if (atEnd) box.scrollTop = box.scrollHeight;
  };
  const copyRow = element("div", "sheet-extra");
  copyRow.append(button("Copy Log", () => copyText(text)));
  openSheet({
    title: "Log",
    body: box,
    main: "Done",
    cancellable: false,
    dismissable: true,
    extra: copyRow,
    back,
    onClose: () => clearInterval(timer),
  });
  box.textContent = "Nothing yet.";
  refresh().then(() => {
    box.scrollTop = box.scrollHeight;
  });
  timer = setInterval(refresh, LOG_POLL_MS);
}

export async function openClear({ back } = {}) {
  let cache = "";
  try {
    cache = (await fz.call("CacheText")) || "";
  } catch (failure) {
    // Without an answer the sheet can say nothing about the downloads.
    openSheet({ title: "Clear Download Cache", words: String(failure.message || failure), main: "OK", back });
    return;
  }
  if (!cache) {
    openSheet({ title: "Clear Download Cache", words: "There are no downloads.", main: "OK", back });
    return;
  }
  openSheet({
    title: "Clear Download Cache",
    words: `Delete the downloads (${cache}) and their rows?`,
    main: "Clear",
    action: () => fz.call("ClearCache"),
    back,
  });
}

export function openErase({ back } = {}) {
  openSheet({
    title: "Erase All Data",
    words:
      "Delete the list, the settings and everything saved. Your own files stay. This can’t be undone.",
    main: "Erase Everything",
    action: () => fz.call("EraseAll"),
    back,
  });
}

const FORGOTTEN = "A forgotten passcode can’t be recovered.";

// The check of the sheets that set a new passcode: the new one and its repetition.
export function checkNewPasscode(passcode, again) {
  if (passcode === "") return "Type a passcode";
  if (passcode !== again) return "The two passcodes aren't the same";
  return "";
}

export function openEncryptionOn({ back } = {}) {
  openSheet({
    title: "Use Encryption",
    words: FORGOTTEN,
    fields: [
      { kind: "password", label: "Passcode" },
      { kind: "password", label: "Again" },
    ],
    main: "Turn On",
    check: ([passcode, again]) => checkNewPasscode(passcode, again),
    action: ([passcode]) => fz.call("SetPasscode", "", passcode),
    back,
  });
}

export function openChangePasscode({ back } = {}) {
  openSheet({
    title: "Change Passcode",
    words: FORGOTTEN,
    fields: [
      { kind: "password", label: "Passcode now" },
      { kind: "password", label: "New passcode" },
      { kind: "password", label: "Again" },
    ],
    main: "Change",
    check: ([, passcode, again]) => checkNewPasscode(passcode, again),
    action: ([now, passcode]) => fz.call("SetPasscode", now, passcode),
    back,
  });
}

export function openEncryptionOff({ back } = {}) {
  openSheet({
    title: "Stop Using Encryption",
    fields: [{ kind: "password", label: "Passcode" }],
    main: "Stop",
    action: ([passcode]) => fz.call("SetPasscode", passcode, ""),
    back,
  });
}

export async function openSettingsText({ back } = {}) {
  let text = "";
  let failed = "";
  try {
    text = (await fz.call("SettingsText")) || "";
  } catch (failure) {
    failed = String(failure.message || failure);
  }
  const sheet = openSheet({
    title: "Edit as Text",
    fields: [{ kind: "area", label: "", value: text }],
    main: "Save",
    action: ([edited]) => fz.call("SetSettingsText", edited),
    back,
  });
  // An empty text saved by mistake is refused as JSON, so nothing is lost.
  if (failed) sheet.showError(failed);
}

export { openLinkSheet };
