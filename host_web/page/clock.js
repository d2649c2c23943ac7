// The host's clock: the playing item's token and position as last reported, and when it came.

let clock = null; // {token, position, at: performance.now() of arrival}

export function applyClock(value) {
  clock = value && typeof value === 'object'
    ? { token: value.token, position: Number(value.position) || 0, at: performance.now() } : null;
}

export function currentClock() { return clock; }

// The playback position now, in seconds, extrapolated from the last report; null without one.
export function clockPosition() {
  return clock ? clock.position + (performance.now() - clock.at) / 1000 : null;
}
