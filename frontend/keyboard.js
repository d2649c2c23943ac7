// The list's keys. Ignored while a sheet is open or when Ctrl, Alt or ⌘ is held
// (the menu's shortcuts); keys pressed on the slider never get here.

import { call } from "./call.js";
import { sheetOpen } from "./sheets.js";
import { scrollRowIntoView } from "./rows.js";

function selectBy(view, step) {
  const count = view.rows.length;
  if (!count) return;
  let next;
  if (view.selected < 0) next = step > 0 ? 0 : count - 1;
  else next = Math.min(count - 1, Math.max(0, view.selected + step));
  call("Select", next);
  scrollRowIntoView(next);
}

// The action of a key, or null when the key is not the list's.
function actionFor(key, view) {
  switch (key) {
    case "ArrowDown":
      return () => selectBy(view, 1);
    case "ArrowUp":
      return () => selectBy(view, -1);
    case "Enter": {
      const onButton = document.activeElement && document.activeElement.closest("button");
      if (view.selected < 0 || onButton) return null;
      return () => call("PlayRow", view.selected);
    }
    case "Backspace":
    case "Delete":
      return () => call("Remove");
    case "ArrowLeft":
    case "PageUp":
      return () => call("TurnPage", -1);
    case "ArrowRight":
    case "PageDown":
      return () => call("TurnPage", 1);
    default:
      return null;
  }
}

// `currentView()` gives the last view received.
export function setUpKeyboard(currentView) {
  document.addEventListener("keydown", (event) => {
    if (event.defaultPrevented || sheetOpen()) return;
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const view = currentView();
    if (!view || view.locked) return;
    const action = actionFor(event.key, view);
    if (!action) return;
    event.preventDefault();
    action();
  });
}
