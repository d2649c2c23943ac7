// The guest page: plays the party's stream (WebRTC, else HLS), keeps the chat, shows
// subtitles in time with the host's clock and the guide of what's on.
'use strict';
(() => {
  const BASE = window.FIZZMOOT_BASE;
  const HOST_GONE_MS = 20000;
  const WEBRTC_TIMEOUT_MS = 8000;
  const STATUS_POLL_MS = 5000;
  const MAX_MESSAGES = 200;
  const FRESH_MS = 8000;
  const FLOATING_LINES = 4;
  const MAX_NAME = 30;
  const PRODUCT = 'Fizzmoot';
  const HOME_URL = 'https://fizzmoot.app/';

  const $ = (id) => document.getElementById(id);
  const app = $('app');
  const video = $('video');
  const logList = $('log');

  const state = {
    ended: false,
    mode: 'connecting', // 'webrtc' or 'hls' once something plays
    standby: false,
    pc: null,
    hls: null,
    ws: null,
    retryMs: 1000,
    lastPoll: Date.now(),
    you: null,
    name: '',
    keptSay: '',
    soundDismissed: false,
    unread: 0,
    chatOpen: false,
    subs: { token: null, tracks: [] },
    chosen: null, // the chosen track's id
    cues: [],
    clock: null, // {token, position, at}
    nudge: 0,
    schedule: { rows: [], skew: 0 },
  };

  const storage = {
    get(key) { try { return sessionStorage.getItem(key); } catch { return null; } },
    set(key, value) { try { sessionStorage.setItem(key, value); } catch { /* private mode */ } },
    clear() { try { sessionStorage.clear(); } catch { /* private mode */ } },
  };

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // ---- Layout ----------------------------------------------------------------------------

  function layout() {
    const view = window.visualViewport;
    const w = view ? view.width : window.innerWidth;
    const h = view ? view.height : window.innerHeight;
    document.documentElement.style.setProperty('--vh', `${Math.round(h)}px`);
    let mode = 'stacked';
    if (w > h && h <= 500) mode = 'overlay';
    else if (w >= 900 && w > h) mode = 'side';
    app.dataset.mode = mode;
    floatLines();
  }
  window.addEventListener('resize', layout);
  window.addEventListener('orientationchange', layout);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', layout);

  function chatHidden() { return app.classList.contains('chat-hidden'); }
  function chatVisible() {
    return app.dataset.mode === 'overlay' ? state.chatOpen : !chatHidden();
  }
  function showUnread() {
    $('unread').textContent = state.unread === 0 ? '' : state.unread > 99 ? '99+' : String(state.unread);
  }
  $('chat-tab').addEventListener('click', () => {
    if (app.dataset.mode === 'overlay') {
      state.chatOpen = !state.chatOpen;
      app.classList.toggle('chat-open', state.chatOpen);
    } else {
      const hidden = !chatHidden();
      app.classList.toggle('chat-hidden', hidden);
      storage.set('fizzmootChatHidden', hidden ? '1' : '0');
    }
    if (chatVisible()) { state.unread = 0; showUnread(); stickToBottom(true); }
  });
  if (storage.get('fizzmootChatHidden') === '1') app.classList.add('chat-hidden');

  // ---- Status ----------------------------------------------------------------------------

  function showStatus() {
    if (state.ended) return;
    let text = 'Connecting...';
    if (state.mode !== 'connecting') text = state.standby ? 'Stand by' : 'Live';
    if (state.mode === 'hls') text += ' · HLS';
    $('status').textContent = text;
    $('live-dot').classList.toggle('live', state.mode !== 'connecting' && !state.standby);
  }

  async function fetchStatus() {
    const response = await fetch(`${BASE}/status`, { cache: 'no-store' });
    if (!response.ok) throw new Error(`status ${response.status}`);
    return response.json();
  }

  async function poll() {
    if (state.ended) return;
    try {
      const status = await fetchStatus();
      if (state.ended) return;
      state.lastPoll = Date.now();
      state.standby = !!status.standby;
      $('viewers').textContent = status.viewers ? `${status.viewers} watching` : '';
      if (status.subs) applySubs(status.subs);
      applyClock(status.clock);
      if (status.schedule) applySchedule(status.schedule);
      showStatus();
    } catch {
      if (state.ended) return;
      $('status').textContent = 'Host unreachable';
      $('live-dot').classList.remove('live');
      if (Date.now() - state.lastPoll > HOST_GONE_MS) endSession(false);
    }
  }

  // ---- Playback --------------------------------------------------------------------------

  function playing(mode) {
    state.mode = mode;
    showStatus();
    video.play().catch(() => {});
  }

  function closePeer() {
    if (!state.pc) return;
    const pc = state.pc;
    state.pc = null;
    try { pc.close(); } catch { /* already closed */ }
  }

  function waitForIce(pc, ms) {
    return new Promise((resolve) => {
      if (pc.iceGatheringState === 'complete') return resolve();
      const timer = setTimeout(resolve, ms);
      pc.addEventListener('icegatheringstatechange', () => {
        if (pc.iceGatheringState === 'complete') { clearTimeout(timer); resolve(); }
      });
    });
  }

  async function startWebRTC() {
    if (state.ended) return;
    let iceServers = [];
    try { iceServers = (await fetchStatus()).iceServers || []; } catch { iceServers = []; }
    if (state.ended) return;
    if (!window.RTCPeerConnection) return startHLS('no WebRTC here');
    let pc;
    try {
      pc = new RTCPeerConnection({ iceServers });
    } catch {
      return startHLS('WebRTC unavailable');
    }
    state.pc = pc;
    let given = false;
    const giveUp = (reason) => {
      if (given || state.pc !== pc) return;
      given = true;
      clearTimeout(timer);
      closePeer();
      startHLS(reason);
    };
    const timer = setTimeout(() => giveUp('WebRTC did not connect'), WEBRTC_TIMEOUT_MS);
    let retry = null;
    pc.addTransceiver('video', { direction: 'recvonly' });
    pc.addTransceiver('audio', { direction: 'recvonly' });
    pc.ontrack = (event) => {
      const stream = event.streams[0] || new MediaStream([event.track]);
      if (video.srcObject !== stream) video.srcObject = stream;
    };
    pc.onconnectionstatechange = () => {
      if (state.pc !== pc) return;
      const s = pc.connectionState;
      if (s === 'connected') {
        clearTimeout(timer);
        clearTimeout(retry);
        given = true;
        playing('webrtc');
      } else if (s === 'failed' && !given) {
        giveUp('WebRTC connection failed');
      } else if (s === 'disconnected' && state.mode === 'webrtc') {
        retry = setTimeout(() => {
          if (state.pc === pc && pc.connectionState !== 'connected') {
            closePeer();
            startWebRTC();
          }
        }, 4000);
      }
    };
    try {
      await pc.setLocalDescription(await pc.createOffer());
      await waitForIce(pc, iceServers.length ? 2500 : 1500);
      const response = await fetch(`${BASE}/whep`, {
        method: 'POST', headers: { 'Content-Type': 'application/sdp' }, body: pc.localDescription.sdp,
      });
      if (!response.ok) throw new Error(`whep ${response.status}`);
      const answer = await response.text();
      if (state.pc !== pc) return;
      await pc.setRemoteDescription({ type: 'answer', sdp: answer });
    } catch {
      giveUp('WebRTC unavailable');
    }
  }

  function startHLS(reason) {
    if (state.ended || state.hls) return;
    console.info(`Playing HLS: ${reason}`);
    video.srcObject = null;
    const source = `${BASE}/hls/index.m3u8`;
    state.mode = 'hls-starting';
    if (window.Hls && window.Hls.isSupported()) {
      const hls = new window.Hls({
        lowLatencyMode: true, liveSyncDurationCount: 3, liveMaxLatencyDurationCount: 20,
        maxBufferLength: 10, backBufferLength: 10,
      });
      state.hls = hls;
      hls.on(window.Hls.Events.MANIFEST_PARSED, () => playing('hls'));
      hls.on(window.Hls.Events.ERROR, (event, data) => {
        if (!data.fatal || state.hls !== hls) return;
        if (data.type === window.Hls.ErrorTypes.MEDIA_ERROR) {
          hls.recoverMediaError();
        } else {
          setTimeout(() => { if (state.hls === hls) hls.loadSource(source); }, 3000);
        }
      });
      hls.loadSource(source);
      hls.attachMedia(video);
    } else {
      state.hls = { destroy() {}, native: true };
      video.src = source;
      video.addEventListener('loadedmetadata', () => playing('hls'), { once: true });
    }
  }

  // Catch up gently when HLS falls behind its target latency.
  setInterval(() => {
    const hls = state.hls;
    if (!hls || hls.native || state.mode !== 'hls' || video.paused) return;
    const latency = hls.latency;
    const target = hls.targetLatency;
    if (!Number.isFinite(latency) || !Number.isFinite(target)) return;
    let ahead = 0;
    if (video.buffered.length) ahead = video.buffered.end(video.buffered.length - 1) - video.currentTime;
    if (latency - target > 1 && ahead > 1) video.playbackRate = 1.1;
    else if (Math.abs(latency - target) <= 0.3 || ahead < 0.5) video.playbackRate = 1;
  }, 1000);

  // ---- Sound -----------------------------------------------------------------------------

  function showSound() {
    const muted = video.muted || video.volume === 0;
    const on = !state.ended && !video.paused && muted && !state.soundDismissed && !app.classList.contains('doc');
    $('sound').hidden = !on;
  }
  ['play', 'pause', 'volumechange', 'playing'].forEach((name) => video.addEventListener(name, showSound));
  $('sound-on').addEventListener('click', () => {
    video.muted = false;
    if (video.volume === 0) video.volume = 1;
    video.play().catch(() => {});
    showSound();
  });
  $('sound-x').addEventListener('click', () => { state.soundDismissed = true; showSound(); });

  // ---- Names -----------------------------------------------------------------------------

  const GREETINGS = new Set(['hi', 'hey', 'hello', 'helo', 'hallo', 'hola', 'howdy', 'yo', 'sup',
    'wassup', 'hiya', 'heya', 'hai', 'greetings', 'morning', 'evening', 'ok', 'okay', 'lol', 'lmao',
    'haha', 'hm', 'test', 'testing', 'hi all', 'hi everyone', 'hi everybody', 'hi guys',
    'hi there', 'hi hi', 'hey all', 'hey everyone', 'hey guys', 'hey there', 'hey hey', 'hello all',
    'hello everyone', 'hello there', 'whats up', "what's up", 'yo yo', 'good morning', 'good evening']);
  const PLACEHOLDERS = new Set(['me', 'name', 'my name', 'your name', 'guest', 'user', 'anon',
    'anonymous', 'nobody', 'someone', 'username', 'nickname']);
  const INTRO = /^(?:(?:hi|hey|hello|yo|hiya)[\s\p{P}]*)?(?:i['’]m|im|i am|my name is|my name['’]s|this is|it['’]s|its|call me)\s+(.+)$/iu;
  const TRAILING = /[\s\p{P}]+$/u;

  // Reads what a guest typed into the name box: {name, say}; an empty name asks again.
  function readName(typed) {
    let text = String(typed || '').trim().replace(/\s+/g, ' ');
    if (!text) return { name: '', say: '' };
    let introduced = false;
    const intro = text.match(INTRO);
    if (intro) {
      let rest = intro[1].replace(TRAILING, '');
      rest = rest.replace(/\s+(?:here|lol)$/i, '').replace(TRAILING, '').trim();
      if (rest) { text = rest; introduced = true; }
    }
    const here = text.match(/^(\S+(?:\s\S+)?)\s+here[!.]?$/i);
    if (!introduced && here) text = here[1];
    const bare = text.toLowerCase().replace(/[^\p{L}\p{N}'’\s]/gu, ' ').replace(/\s+/g, ' ').trim();
    if (!bare) return { name: '', say: '' };
    if (GREETINGS.has(bare) || GREETINGS.has(bare.replace(/(.)\1+$/u, '$1'))) {
      return { name: '', say: String(typed).trim() };
    }
    if (PLACEHOLDERS.has(bare)) return { name: '', say: '' };
    if (!introduced) {
      const greeted = text.match(/^(hi|hey|hello|hiya|yo)[\s,!.]+(\S+(?:\s\S+)?)$/i);
      if (greeted) {
        const name = greeted[2].replace(TRAILING, '');
        if (name) return { name: Array.from(name).slice(0, MAX_NAME).join(''), say: greeted[1] };
      }
    }
    if (text.includes('?') || text.split(' ').length > 4) return { name: '', say: text };
    return { name: Array.from(text).slice(0, MAX_NAME).join(''), say: '' };
  }

  function askName(again) {
    $('say-form').hidden = true;
    $('name-form').hidden = false;
    const label = $('name-label');
    label.textContent = state.name && !again ? 'Your name in the chat:' : "What's your name?";
    label.classList.toggle('ask', !!again);
    const input = $('name-input');
    input.value = again ? '' : state.name;
    input.focus();
  }

  function showSayBox() {
    $('name-form').hidden = true;
    $('say-form').hidden = false;
    $('name-button').textContent = state.name;
  }

  function send(message) {
    if (state.ws && state.ws.readyState === WebSocket.OPEN) state.ws.send(JSON.stringify(message));
  }

  $('name-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const typed = $('name-input').value;
    const { name, say } = readName(typed);
    if (!name) {
      if (say) state.keptSay = say;
      askName(true);
      return;
    }
    state.name = name;
    storage.set('fizzmootName', name);
    send({ type: 'join', name });
    const kept = say || state.keptSay;
    state.keptSay = '';
    if (kept) send({ type: 'say', text: kept });
    $('name-label').classList.remove('ask');
    showSayBox();
    $('say-input').focus();
  });
  $('name-button').addEventListener('click', () => askName(false));

  // ---- Chat ------------------------------------------------------------------------------

  const sayInput = $('say-input');
  function growSayBox() {
    sayInput.style.height = 'auto';
    sayInput.style.height = `${sayInput.scrollHeight}px`;
  }
  sayInput.addEventListener('input', growSayBox);
  sayInput.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.isComposing) {
      event.preventDefault();
      $('say-form').requestSubmit();
    }
  });
  $('say-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const text = sayInput.value;
    if (!text.trim()) return;
    send({ type: 'say', text });
    sayInput.value = '';
    growSayBox();
    stickToBottom(true);
  });

  function atBottom() {
    return logList.scrollHeight - logList.scrollTop - logList.clientHeight < 24;
  }
  function stickToBottom(force) {
    if (force) logList.scrollTop = logList.scrollHeight;
  }

  function clock(at) {
    const date = new Date(at * 1000);
    return date.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
  }

  // Marks the newest fresh lines that float over the video in the overlay mode.
  function floatLines() {
    const fresh = Array.from(logList.querySelectorAll('li.fresh'));
    logList.querySelectorAll('li.float').forEach((li) => {
      if (!li.classList.contains('fresh') || fresh.indexOf(li) < fresh.length - FLOATING_LINES) {
        li.classList.add('fading');
        setTimeout(() => li.classList.remove('float', 'fading'), 1000);
      }
    });
    fresh.slice(-FLOATING_LINES).forEach((li) => { li.classList.add('float'); li.classList.remove('fading'); });
  }

  function addLine(message, old) {
    const bottom = atBottom();
    const li = el('li', message.type === 'system' ? 'system' : 'msg');
    if (message.type === 'msg') {
      li.append(el('span', 'name', String(message.name || '')), el('span', 'text', String(message.text || '')));
    } else {
      li.append(el('span', 'text', String(message.text || '')));
    }
    if (typeof message.at === 'number') li.append(el('span', 'at', clock(message.at)));
    if (old) {
      li.classList.add('old');
    } else {
      li.classList.add('fresh');
      setTimeout(() => { li.classList.remove('fresh'); floatLines(); }, FRESH_MS);
    }
    logList.append(li);
    while (logList.children.length > MAX_MESSAGES) logList.firstElementChild.remove();
    const mine = message.type === 'msg' && message.name === state.name;
    stickToBottom(bottom || old || mine);
    if (!old) {
      floatLines();
      if (!mine && !chatVisible()) { state.unread += 1; showUnread(); }
      if (message.type === 'msg') chatCue(`${message.name}: ${message.text}`);
    }
  }

  function showOnline(names) {
    const list = Array.isArray(names) ? names : [];
    $('online').textContent = list.join(', ');
  }

  // Chat lines and subtitles in the browser's own full-screen player.
  let chatTrack = null;
  function fullScreenTrack() {
    if (!chatTrack && video.addTextTrack) {
      chatTrack = video.addTextTrack('subtitles', 'Chat');
      chatTrack.mode = 'hidden';
    }
    return chatTrack;
  }
  document.addEventListener('fullscreenchange', () => {
    const track = fullScreenTrack();
    if (track) track.mode = document.fullscreenElement === video ? 'showing' : 'hidden';
  });
  video.addEventListener('webkitbeginfullscreen', () => { const t = fullScreenTrack(); if (t) t.mode = 'showing'; });
  video.addEventListener('webkitendfullscreen', () => { const t = fullScreenTrack(); if (t) t.mode = 'hidden'; });
  function chatCue(text, seconds) {
    const track = fullScreenTrack();
    if (!track || !window.VTTCue || !Number.isFinite(video.currentTime)) return;
    const start = video.currentTime;
    try { track.addCue(new VTTCue(start, start + (seconds || FRESH_MS / 1000), text)); } catch { /* no cues */ }
  }

  function connect() {
    if (state.ended) return;
    $('chat-state').textContent = state.ws ? 'reconnecting…' : 'connecting…';
    const scheme = location.protocol === 'https:' ? 'wss' : 'ws';
    const ws = new WebSocket(`${scheme}://${location.host}${BASE}/ws`);
    state.ws = ws;
    ws.onopen = () => {
      state.retryMs = 1000;
      $('chat-state').textContent = '● connected';
      if (state.name) ws.send(JSON.stringify({ type: 'join', name: state.name }));
    };
    ws.onmessage = (event) => {
      if (typeof event.data !== 'string') return;
      let message;
      try { message = JSON.parse(event.data); } catch { return; }
      if (message && typeof message === 'object') handle(message);
    };
    ws.onclose = (event) => {
      if (state.ws !== ws || state.ended) return;
      if (event.code === 1001) return endSession(false);
      $('chat-state').textContent = 'reconnecting…';
      const delay = state.retryMs;
      state.retryMs = Math.min(state.retryMs * 2, 10000);
      setTimeout(connect, delay);
    };
  }

  function handle(message) {
    switch (message.type) {
      case 'full': return endSession(true);
      case 'hello':
        logList.replaceChildren();
        (Array.isArray(message.history) ? message.history : []).forEach((line) => addLine(line, true));
        showOnline(message.online);
        if (message.subs) applySubs(message.subs);
        applyClock(message.clock);
        if (message.schedule) applySchedule(message.schedule);
        state.you = message.you;
        state.kinds = Array.isArray(message.kinds) ? message.kinds : [];
        state.appsMax = Number.isInteger(message.appsMax) ? message.appsMax : 8;
        return;
      case 'online': return showOnline(message.online);
      case 'subs': return applySubs(message);
      case 'clock': return applyClock(message.clock);
      case 'schedule': return applySchedule(message);
      case 'apps': case 'app': case 'doc': return; // activities and documents come later
      default:
        if (message.type === 'msg' || message.type === 'system' || typeof message.text === 'string') addLine(message, false);
    }
  }

  // ---- Subtitles -------------------------------------------------------------------------

  function trackKey(track) { return track.lang || track.label; }

  function applySubs(subs) {
    const token = subs.token || null;
    const tracks = Array.isArray(subs.tracks) ? subs.tracks : [];
    const changed = token !== state.subs.token;
    state.subs = { token, tracks };
    $('cc').hidden = tracks.length === 0;
    if (changed) {
      state.chosen = null;
      state.cues = [];
      const remembered = storage.get('fizzmootSubs');
      let pick = null;
      if (remembered === 'off') pick = null;
      else if (remembered) pick = tracks.find((t) => trackKey(t) === remembered) || null;
      else pick = tracks.find((t) => t.default) || null;
      if (pick) choose(pick.id, false);
    }
    renderCCMenu();
  }

  async function choose(id, remember) {
    state.chosen = id;
    state.cues = [];
    const track = state.subs.tracks.find((t) => t.id === id);
    if (remember) storage.set('fizzmootSubs', track ? trackKey(track) : 'off');
    renderCCMenu();
    if (!track || !state.subs.token) return;
    const token = state.subs.token;
    try {
      const response = await fetch(`${BASE}/subs/${encodeURIComponent(token)}/${encodeURIComponent(id)}`, { cache: 'no-store' });
      if (!response.ok) return;
      const cues = await response.json();
      if (state.subs.token === token && state.chosen === id && Array.isArray(cues)) state.cues = cues;
    } catch { /* the next offer tries again */ }
  }

  function applyClock(value) {
    state.clock = value && typeof value === 'object'
      ? { token: value.token, position: Number(value.position) || 0, at: performance.now() } : null;
  }

  let shownSubs = '';
  setInterval(() => {
    let text = '';
    const c = state.clock;
    if (state.chosen !== null && state.cues.length && c && c.token === state.subs.token) {
      const delay = state.mode === 'hls' && state.hls && Number.isFinite(state.hls.latency) ? state.hls.latency : 0.35;
      const t = c.position + (performance.now() - c.at) / 1000 - delay - state.nudge;
      const lines = [];
      let end = 0;
      for (const cue of state.cues) {
        if (Array.isArray(cue) && cue[0] <= t && t < cue[1]) { lines.push(String(cue[2])); end = Math.max(end, cue[1]); }
      }
      text = lines.join('\n');
      if (text && text !== shownSubs && document.fullscreenElement === video) chatCue(text, Math.max(0.5, end - t));
    }
    if (text !== shownSubs) { shownSubs = text; $('subtitles').textContent = text; }
  }, 100);

  function renderCCMenu() {
    const menu = $('cc-menu');
    menu.replaceChildren();
    const item = (label, chosen, action) => {
      const button = el('button', chosen ? 'chosen' : '', label);
      button.type = 'button';
      button.addEventListener('click', action);
      menu.append(button);
    };
    item('Off', state.chosen === null, () => choose(null, true));
    for (const track of state.subs.tracks) item(String(track.label || track.lang || track.id), state.chosen === track.id, () => choose(track.id, true));
    if (state.chosen !== null) {
      const sign = state.nudge > 0 ? '+' : '';
      menu.append(el('div', 'timing', `Timing: ${sign}${state.nudge.toFixed(1)}s`));
      item('Show them earlier', false, () => { state.nudge -= 0.5; renderCCMenu(); });
      item('Show them later', false, () => { state.nudge += 0.5; renderCCMenu(); });
    }
  }
  $('cc').addEventListener('click', () => { $('cc-menu').hidden = !$('cc-menu').hidden; $('guide').hidden = true; });

  // ---- Guide -----------------------------------------------------------------------------

  function applySchedule(message) {
    const rows = Array.isArray(message.rows) ? message.rows : [];
    const skew = typeof message.now === 'number' ? Date.now() / 1000 - message.now : 0;
    state.schedule = { rows, skew };
    const first = rows[0];
    document.title = first && first.start != null && first.title ? String(first.title) : PRODUCT;
    if (!$('guide').hidden) renderGuide();
  }

  function hm(seconds) { return clock(seconds); }
  function runningTime(row) {
    if (row.data) return 'data';
    if (row.pages != null) return `${row.pages} pp`;
    const minutes = Math.round((row.duration || 0) / 60);
    if (minutes >= 60) return `${Math.floor(minutes / 60)}h${String(minutes % 60).padStart(2, '0')}m`;
    return `${minutes}m`;
  }

  function renderGuide() {
    const { rows, skew } = state.schedule;
    const now = Date.now() / 1000;
    const zone = new Intl.DateTimeFormat([], { timeZoneName: 'short' }).formatToParts(new Date())
      .find((p) => p.type === 'timeZoneName');
    $('guide-zone').textContent = `times in your time zone (${zone ? zone.value : ''}) · ${clock(now)}`;
    const list = $('guide-rows');
    list.replaceChildren();
    const started = rows.map((row, i) => row.start != null && row.start + skew <= now && i >= 0);
    const onNow = rows.map((row, i) => {
      if (row.start == null) return false;
      const start = row.start + skew;
      if (start > now) return false;
      if (row.pages != null || row.data) return i === 0;
      return now < start + (row.duration || 0);
    });
    const anyStarted = started.some(Boolean);
    rows.forEach((row, i) => {
      const li = el('li', onNow[i] ? 'now' : '');
      const start = row.start != null ? row.start + skew : null;
      const paged = row.pages != null || row.data;
      const end = start != null && !paged ? start + (row.duration || 0) : null;
      li.append(el('span', 'start', start != null ? hm(start) : '—'), el('span', 'title', String(row.title || '')),
        el('span', 'length', runningTime(row)));
      const tags = el('div', 'tags');
      const tag = (text) => tags.append(el('span', 'tag', text));
      if (onNow[i]) tag('ON NOW');
      else if (i === 0 && !anyStarted) tag('UP FIRST');
      else if (i === 0 || (i === 1 && onNow[0])) tag('UP NEXT');
      if (row.cc) tag('CC');
      if (end != null) tags.append(el('span', '', `${onNow[i] ? 'until' : 'ends'} ${hm(end)}`));
      li.append(tags);
      if (onNow[i] && end != null) {
        const bar = el('div', 'progress');
        const fill = el('span');
        fill.style.width = `${Math.min(100, Math.max(0, ((now - start) / (end - start)) * 100))}%`;
        bar.append(fill);
        li.append(bar);
      }
      list.append(li);
    });
    let empty = '';
    if (!rows.length) empty = 'Nothing scheduled yet.';
    else if (rows[0].start == null) empty = 'Times appear once the host presses Play.';
    $('guide-empty').textContent = empty;
  }
  let guideTimer = null;
  function toggleGuide(open) {
    $('guide').hidden = !open;
    $('cc-menu').hidden = true;
    clearInterval(guideTimer);
    if (open) { renderGuide(); guideTimer = setInterval(renderGuide, 15000); }
  }
  $('guide-button').addEventListener('click', () => toggleGuide($('guide').hidden));
  $('guide-close').addEventListener('click', () => toggleGuide(false));

  // ---- End of session --------------------------------------------------------------------

  function endSession(full) {
    if (state.ended) return;
    state.ended = true;
    closePeer();
    if (state.hls) { try { state.hls.destroy(); } catch { /* gone */ } state.hls = null; }
    video.pause();
    video.srcObject = null;
    video.removeAttribute('src');
    video.load();
    logList.replaceChildren();
    state.cues = [];
    state.subs = { token: null, tracks: [] };
    $('subtitles').textContent = '';
    $('cc').hidden = true;
    state.schedule = { rows: [], skew: 0 };
    toggleGuide(false);
    $('cc-menu').hidden = true;
    document.title = PRODUCT;
    if (!full) storage.clear();
    $('status').textContent = full ? 'Full' : 'Session ended';
    $('live-dot').classList.remove('live');
    $('viewers').textContent = '';
    $('online').textContent = '';
    $('chat-state').textContent = '';
    $('name-form').hidden = true;
    $('say-form').hidden = true;
    $('sound').hidden = true;
    if (state.ws) { try { state.ws.close(); } catch { /* closed */ } }
    const title = $('ended-title');
    const text = $('ended-text');
    text.replaceChildren();
    if (full) {
      title.textContent = 'Sorry, the party is full.';
      text.textContent = 'Try again later.';
    } else {
      title.textContent = 'Your host quit the program.';
      const link = el('a', '', PRODUCT);
      link.href = HOME_URL;
      link.target = '_blank';
      link.rel = 'noopener noreferrer';
      text.append('Want to run your own? Check out ', link);
    }
    $('ended').hidden = false;
  }

  // ---- Start-up --------------------------------------------------------------------------

  layout();
  const stored = storage.get('fizzmootName');
  if (stored) {
    const { name } = readName(stored);
    if (name) { state.name = name; showSayBox(); } else storage.set('fizzmootName', '');
  }
  connect();
  startWebRTC();
  poll();
  setInterval(poll, STATUS_POLL_MS);
  window.fizzmootReadName = readName; // for checking the name rules from the console
})();
