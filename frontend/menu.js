// The application menu as a menu bar in the page, for the browser shell (the native
// window has a real one). It is drawn again whenever the application sends a new menu:
// a list of {id, label, shortcut, enabled, checked, role, children}, where an empty
// label is a separator. Shortcuts ("Ctrl+Shift+Z", "Ctrl+Alt+L", "Ctrl+?") work while
// the page has the keyboard.

// Standard edit actions that the page does itself on the focused text field.
const EDIT_ROLES = { cut: "cut", copy: "copy", paste: "paste", selectAll: "selectAll" };

let bar = null;
let menus = []; // the menu last received
let openIndex = -1; // the menu whose items show, or -1

function element(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

// A shortcut text as { ctrl, alt, shift, key }; key is one character or a key name.
export function parseShortcut(text) {
  if (!text) return null;
  const parts = text.split("+");
  // "Ctrl++" would name the plus key; an empty last part after splitting.
  let key = parts.pop();
  if (key === "" && parts.at(-1) === "") {
    parts.pop();
    key = "+";
  }
  const mods = new Set(parts.map((p) => p.toLowerCase()));
  return { ctrl: mods.has("ctrl"), alt: mods.has("alt"), shift: mods.has("shift"), key };
}

// Whether a key press is the shortcut. Letters are matched by their key position,
// so that Alt or Shift, which change the character, still match; for a sign such as
// "?" or "," the character itself decides, whatever Shift it took to type it.
export function matches(shortcut, event) {
  if (!shortcut) return false;
  const ctrl = event.ctrlKey || event.metaKey;
  if (ctrl !== shortcut.ctrl || event.altKey !== shortcut.alt) return false;
  const key = shortcut.key;
  if (/^[A-Za-z0-9]$/.test(key)) {
    const code = /[0-9]/.test(key) ? `Digit${key}` : `Key${key.toUpperCase()}`;
    return event.code === code && event.shiftKey === shortcut.shift;
  }
  if (event.key === key) return true;
  // Some layouts give the unshifted character with Ctrl held.
  const shifted = { "?": "/", ">": ".", "<": ",", ":": ";" };
  return shifted[key] !== undefined && event.key === shifted[key] && event.shiftKey;
}

function closeMenus() {
  openIndex = -1;
  draw();
}

function run(item, fz) {
  closeMenus();
  if (!item.enabled || item.children.length) return;
  if (EDIT_ROLES[item.role]) {
    document.execCommand(EDIT_ROLES[item.role]);
    return;
  }
  fz.runMenuItem(item.id).catch((error) => console.error("the menu item failed:", error));
}

function drawItems(items, fz) {
  const list = element("div", "menu-items");
  list.setAttribute("role", "menu");
  for (const item of items) {
    if (!item.label) {
      list.append(element("div", "menu-separator"));
      continue;
    }
    const entry = element("button", "menu-item");
    entry.type = "button";
    entry.setAttribute("role", item.checked ? "menuitemcheckbox" : "menuitem");
    if (item.checked) entry.setAttribute("aria-checked", "true");
    entry.setAttribute("aria-disabled", String(!item.enabled));
    entry.disabled = !item.enabled;
    entry.append(
      element("span", "menu-check", item.checked ? "✓" : ""),
      element("span", "menu-label", item.label),
      element("span", "menu-shortcut", item.shortcut || ""),
    );
    // Choosing an item leaves the focus where it was, on the field it may act on.
    entry.addEventListener("mousedown", (event) => event.preventDefault());
    entry.addEventListener("click", () => run(item, fz));
    list.append(entry);
  }
  return list;
}

function draw() {
  if (!bar) return;
  const fz = bar.fz;
  bar.replaceChildren();
  menus.forEach((menu, index) => {
    const wrap = element("div", "menu");
    const title = element("button", "menu-title", menu.label);
    title.type = "button";
    title.setAttribute("aria-haspopup", "menu");
    title.setAttribute("aria-expanded", String(index === openIndex));
    title.addEventListener("mousedown", (event) => event.preventDefault());
    title.addEventListener("click", () => {
      openIndex = openIndex === index ? -1 : index;
      draw();
    });
    title.addEventListener("pointerenter", () => {
      if (openIndex >= 0 && openIndex !== index) {
        openIndex = index;
        draw();
      }
    });
    wrap.append(title);
    if (index === openIndex) wrap.append(drawItems(menu.children || [], fz));
    bar.append(wrap);
  });
}

function allItems(items, out = []) {
  for (const item of items) {
    if (item.children && item.children.length) allItems(item.children, out);
    else if (item.label) out.push(item);
  }
  return out;
}

function onKey(event, fz) {
  if (event.key === "Escape" && openIndex >= 0) {
    event.preventDefault();
    event.stopPropagation();
    closeMenus();
    return;
  }
  if (!(event.ctrlKey || event.metaKey || event.altKey)) return;
  for (const item of allItems(menus)) {
    if (!matches(parseShortcut(item.shortcut), event)) continue;
    // Cut, copy, paste and select all stay the browser's own.
    if (EDIT_ROLES[item.role]) return;
    event.preventDefault();
    event.stopPropagation();
    run(item, fz);
    return;
  }
}

export function setUpMenu(fz) {
  if (fz.shell !== "browser") return;
  bar = document.getElementById("menubar");
  bar.fz = fz;
  bar.hidden = false;
  fz.on("menu", (received) => {
    menus = Array.isArray(received) ? received : [];
    draw();
  });
  // Capturing, so that shortcuts win over the list's keys and the sheets' fields.
  document.addEventListener("keydown", (event) => onKey(event, fz), true);
  document.addEventListener("pointerdown", (event) => {
    if (openIndex >= 0 && !bar.contains(event.target)) closeMenus();
  });
}
