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

// The native window's transport. The native shell registers a script-message handler
// named "fz" that answers: the bridge posts JSON texts ({ready: true} once, then
// {call: NAME, args: [...]}) and each reply is the result's JSON text; a failed call
// rejects. Events arrive as window.fzDispatch(event, data), from the "ready" message
// on. Questions, the menu, the clipboard and the title badge are native there.
//
// Dropped files come as the event "drop" with {paths, x, y} (x and y in CSS pixels of
// the page), announced by "dragover" with {x, y} and "dragleave". A page that listens
// to no "drop" event still gets its files: they go to the end of the queue.
function nativeTransport(handler) {
  const post = (message) => handler.postMessage(JSON.stringify(message));
  window.fzDispatch = (event, data) => {
    if (event === "drop" && !handlers.has("drop")) {
      post({ call: "AddPaths", args: [data.paths, -1, -1] }).catch((error) =>
        console.error("fz: adding the dropped files failed", error),
      );
      return;
    }
    dispatch(event, data);
  };
  post({ ready: true }).catch((error) => console.error("fz: the window did not answer", error));
  return {
    kind: "native",
    call: async (name, args) => {
      const reply = await post({ call: name, args });
      return typeof reply === "string" && reply !== "" ? JSON.parse(reply) : null;
    },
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
