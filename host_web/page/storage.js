// The tab's session storage (the guest's name, chat and subtitle choices), tolerant of
// browsers that refuse storage.

export const storage = {
  get(key) { try { return sessionStorage.getItem(key); } catch { return null; } },
  set(key, value) { try { sessionStorage.setItem(key, value); } catch { /* private mode */ } },
  clear() { try { sessionStorage.clear(); } catch { /* private mode */ } },
};
