// Each activity window's solidity, the guest's own, kept per activity name in local storage
// under "fizzmootGlass" as a JSON object (0.02 to 1; 0.6 when unset or unreadable).

const KEY = 'fizzmootGlass';
export const DEFAULT_SOLIDITY = 0.6;
export const MIN_SOLIDITY = 0.02;

function clampSolidity(value) { return Math.min(1, Math.max(MIN_SOLIDITY, value)); }

function readAll() {
  try {
    const all = JSON.parse(localStorage.getItem(KEY));
    return all && typeof all === 'object' && !Array.isArray(all) ? all : {};
  } catch {
    return {};
  }
}

export function solidity(name) {
  const all = readAll();
  const value = Object.hasOwn(all, name) ? all[name] : undefined;
  return typeof value === 'number' && Number.isFinite(value) ? clampSolidity(value) : DEFAULT_SOLIDITY;
}

export function keepSolidity(name, value) {
  if (!Number.isFinite(value) || name === '__proto__') return;
  const all = readAll();
  all[name] = Math.round(clampSolidity(value) * 100) / 100;
  try { localStorage.setItem(KEY, JSON.stringify(all)); } catch { /* storage refused */ }
}
