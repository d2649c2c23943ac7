// The one script that knows which shell carries the window page. Everything else
// talks to the application through `fz`:
//
//   fz.call(name, ...args)   runs a bound operation; a Promise of its result
//   fz.on(event, handler)    handler(data) for every event of that name
//   fz.answer(id, button)    answers a question the shell asked ("question" event)
//   fz.runMenuItem(id)       runs an item of the menu sent in the "menu" event
//
// Besides the shell's events, the bridge sends "connected" (true or false) when the
// browser shell's events socket opens or drops.
//
// The browser shell serves the page at /TOKEN/: calls are POST /TOKEN/call/NAME with a
// JSON array of the arguments, and events arrive over the WebSocket /TOKEN/events as
// {"event": NAME, "data": ARGUMENT}. The bridge reconnects that socket when it drops
// and tells the shell whether the page has the keyboard focus.

const handlers = new Map();

function dispatch(event, data) {
  for (const handler of handlers.get(event) || []) {
    try {
      handler(data);
    } catch (error) {
      console.error(`fz: the ${event} handler failed`, error);
    }
  }
}

// The native window's transport. The native shell injects a script-message handler
// named "fz" whose replies resolve the call's promise, and delivers events by calling
// window.fzDispatch(event, data). Shell services such as the clipboard are native there.
function nativeTransport(handler) {
  window.fzDispatch = dispatch;
  return {
    kind: "native",
    call: (name, args) => handler.postMessage({ call: name, args }),
    answer: () => Promise.reject(new Error("questions are native dialogs here")),
    runMenuItem: () => Promise.reject(new Error("the menu is native here")),
  };
}

function browserTransport() {
  const token = location.pathname.split("/")[1] || "";
  const base = `/${token}/`;

  async function post(path, body) {
    const response = await fetch(base + path, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(text || `${response.status} ${response.statusText}`);
    return text ? JSON.parse(text) : null;
  }

  let socket = null;
  let retryDelay = 250;

  function reportFocus() {
    if (socket && socket.readyState === WebSocket.OPEN)
      socket.send(JSON.stringify({ focus: document.hasFocus() }));
  }

  function connect() {
    const scheme = location.protocol === "https:" ? "wss:" : "ws:";
    socket = new WebSocket(`${scheme}//${location.host}${base}events`);
    socket.onopen = () => {
      retryDelay = 250;
      dispatch("connected", true);
      reportFocus();
    };
    socket.onmessage = (message) => {
      let parsed;
      try {
        parsed = JSON.parse(message.data);
      } catch {
        return;
      }
      if (parsed && typeof parsed.event === "string") dispatch(parsed.event, parsed.data);
    };
    socket.onclose = () => {
      dispatch("connected", false);
      setTimeout(connect, retryDelay);
      retryDelay = Math.min(retryDelay * 2, 4000);
    };
  }

  window.addEventListener("focus", reportFocus);
  window.addEventListener("blur", reportFocus);
  document.addEventListener("visibilitychange", reportFocus);
  connect();

  return {
    kind: "browser",
    call: (name, args) => post(`call/${encodeURIComponent(name)}`, args),
    answer: (id, button) => post("answer", { id, button }),
    runMenuItem: (id) => post(`menu/${encodeURIComponent(id)}`, []),
  };
}

function pickTransport() {
  const native = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.fz;
  return native ? nativeTransport(native) : browserTransport();
}

const transport = pickTransport();

// Services the browser shell asks of the page, which the native window does itself.
if (transport.kind === "browser") {
  handlers.set("clipboard", [
    (text) => {
      if (navigator.clipboard) navigator.clipboard.writeText(text || "").catch(() => {});
    },
  ]);
  handlers.set("badge", [
    (text) => {
      document.title = text ? `Fizzmoot (${text})` : "Fizzmoot";
    },
  ]);
}

export const fz = {
  shell: transport.kind,
  call: (name, ...args) => transport.call(name, args),
  on(event, handler) {
    if (!handlers.has(event)) handlers.set(event, []);
    handlers.get(event).push(handler);
  },
  answer: (id, button) => transport.answer(id, button),
  runMenuItem: (id) => transport.runMenuItem(id),
};

window.fz = fz;
