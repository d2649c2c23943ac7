// The guest page: plays the party's stream (WebRTC, else HLS), keeps the chat, shows
// subtitles in time with the host's clock, the guide of what's on and the activity windows.
// This module wires the parts together and starts them.
import { $ } from './dom.js';
import { session, onEnd } from './session.js';
import { layout } from './layout.js';
import { playback, showStatus, stopPlayback } from './playback.js';
import { startWebRTC } from './webrtc.js';
import { pollStatus, STATUS_POLL_MS } from './status.js';
import { showSound } from './sound.js';
import { readName } from './names.js';
import { connect, closeSocket, onMessage, onOtherMessage, onHostLeaving } from './socket.js';
import { addLine, clearLog, showOnline } from './chat_log.js';
import { restoreName, hideChatForms } from './name_box.js';
import { applyClock } from './clock.js';
import { applySubs, clearSubtitles } from './subtitles.js';
import { applySchedule, clearGuide } from './guide.js';
import { endSession } from './end.js';
import { desk } from './desk.js';
import { setUpChatTab } from './chat_tab.js';
import { documents } from './doc_panel.js';
import { addPageIcons } from './page_icons.js';

function applyStatus(status) {
  playback.standby = !!status.standby;
  $('viewers').textContent = status.viewers ? `${status.viewers} watching` : '';
  if (status.subs) applySubs(status.subs);
  applyClock(status.clock);
  if (status.schedule) applySchedule(status.schedule);
  if (status.doc) documents.show(status.doc.doc);
  showStatus();
}

onMessage('full', () => endSession(true));
onMessage('hello', (message) => {
  clearLog();
  (Array.isArray(message.history) ? message.history : []).forEach((line) => addLine(line, true));
  showOnline(message.online);
  if (message.subs) applySubs(message.subs);
  applyClock(message.clock);
  if (message.schedule) applySchedule(message.schedule);
  session.you = message.you;
  desk.greet(message);
  documents.greet(message);
});
onMessage('online', (message) => showOnline(message.online));
onMessage('subs', applySubs);
onMessage('clock', (message) => applyClock(message.clock));
onMessage('schedule', applySchedule);
onMessage('apps', (message) => {
  desk.apps(message);
  documents.apps(message);
});
onMessage('app', (message) => desk.app(message));
onMessage('doc', (message) => documents.show(message.doc));
onMessage('msg', (message) => {
  addLine(message, false);
  desk.said(message.name, message.text);
});
onOtherMessage((message) => {
  if (message.type === 'system' || typeof message.text === 'string') addLine(message, false);
});
onHostLeaving(() => endSession(false));

onEnd(() => {
  stopPlayback();
  clearLog();
  clearSubtitles();
  clearGuide();
  hideChatForms();
  showSound();
  documents.end();
  closeSocket();
});

addPageIcons();
setUpChatTab();
layout();
restoreName();
connect();
startWebRTC();
const poll = () => pollStatus(applyStatus, () => endSession(false));
poll();
setInterval(poll, STATUS_POLL_MS);
window.fizzmootReadName = readName; // for checking the name rules from the console
