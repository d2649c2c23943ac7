// "Add Download Link": the link, an optional login, and whether to save that login.
// As the link is typed, the application says which site it belongs to and any login it
// knows for it; fields the host has not edited by hand are filled in from that.

import { fz } from "./bridge.js";
import { openSheet } from "./sheets.js";

export function checkLink(link, user, password) {
  if (link.trim() === "") return "Paste a link";
  if (password !== "" && user.trim() === "") return "The password needs its username";
  return "";
}

export function openLinkSheet({ back } = {}) {
  const sheet = openSheet({
    title: "Add Download Link",
    fields: [
      { kind: "text", label: "Link" },
      { kind: "text", label: "Username (if needed)" },
      { kind: "password", label: "Password" },
      { kind: "check", label: "Save this login", value: "yes", hidden: true },
    ],
    main: "Add",
    check: ([link, user, password]) => checkLink(link, user, password),
    action: ([link, user, password, save]) => fz.call("AddURL", link, user, password, save === "yes"),
    back,
  });
  const [link, user, password, save] = sheet.fields;
  let asked = 0; // the number of the latest question
  let site = "";
  let filled = { user: "", password: "" }; // what was last filled in automatically

  link.input.addEventListener("input", async () => {
    const question = ++asked;
    let answer;
    try {
      answer = (await fz.call("LoginFor", link.input.value)) || {};
    } catch {
      return;
    }
    if (question !== asked || (answer.site || "") === site) return;
    site = answer.site || "";
    save.wrap.hidden = !site;
    save.caption.textContent = site ? `Save this login for ${site}` : "Save this login";
    if (user.input.value !== filled.user || password.input.value !== filled.password) return;
    filled = { user: answer.user || "", password: answer.pass || "" };
    user.input.value = filled.user;
    password.input.value = filled.password;
    save.input.checked = Boolean(answer.saved) || filled.user === "";
  });
}
