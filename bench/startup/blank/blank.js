// The benchmarks' floor: the platform layer serving a page that does only what any page
// must to be ready. It subscribes to the agent's lines, starts the agent, sends it one
// line and stamps its first painted frame. Numbered lines ("000000042 …") are checked for
// order, so the relay benchmark can read its figures here.
(() => {
  const ipc = window.__VARNOSIL_IPC__;
  const s = (window.__floor = { count: 0, outOfOrder: 0, first: 0, last: 0, start: 0, error: null });
  requestAnimationFrame(() => setTimeout(() => performance.mark('varnosil:first-frame'), 0));
  ipc
    .listen('rpc:event', (e) => {
      const n = parseInt(e.payload.data.slice(0, 9), 10);
      if (!Number.isNaN(n) && n !== s.count) s.outOfOrder++;
      const now = performance.now();
      if (s.count === 0) s.first = now;
      s.count++;
      s.last = now;
    })
    .then(() => {
      s.start = performance.now();
      performance.mark('varnosil:spawn');
      return ipc.invoke('rpc_spawn', {});
    })
    .then(() => ipc.invoke('rpc_send', { line: '{"cmd":"desktop_resync"}' }))
    .catch((e) => {
      s.error = String(e);
    });
})();
