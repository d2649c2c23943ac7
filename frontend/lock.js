// The sealed party: while the view says it is locked, a sheet asks for the passcode
// (or offers to start a new party); it goes away when the party is open.

import { fz } from "./bridge.js";
import { openSheet, closeSheet, element, button } from "./sheets.js";

let locked = false; // what the page last saw

export function showPasscodeSheet() {
  const extra = element("div", "sheet-extra");
  extra.append(button("Forgot the passcode?", showStartOverSheet, "link-button"));
  openSheet({
    title: "Fizzmoot",
    fields: [{ kind: "password", label: "Passcode" }],
    main: "Open",
    cancellable: false,
    action: ([passcode]) => fz.call("Unlock", passcode),
    extra,
  });
}

function showStartOverSheet() {
  const extra = element("div", "sheet-extra");
  extra.append(button("Back", showPasscodeSheet, "link-button"));
  openSheet({
    title: "Start a New Party?",
    words: "The locked party is set aside, not deleted.",
    main: "Start Over",
    cancellable: false,
    action: () => fz.call("StartOver"),
    extra,
  });
}

export function renderLock(view) {
  if (Boolean(view.locked) === locked) return;
  locked = Boolean(view.locked);
  if (locked) showPasscodeSheet();
  else closeSheet();
}

export function isLocked() {
  return locked;
}
