// Relay benchmark: the fake agent writes LINES lines of about 100 bytes as fast as it can;
// the page counts rpc:event deliveries and checks their order. Runs the application once
// with batched delivery and once with one script call per event, under the same display.
//
//   xvfb-run -a node bench/relay/run.mjs        (after scripts/build.sh)
import path from 'node:path';
import { startApp } from '../../tests/e2e/webdriver.mjs';
import { agentCli, root, tempDir } from '../../tests/e2e/support.mjs';

const LINES = Number(process.env.LINES ?? 200000);
const binaries = {
  batched: path.join(root, 'build/native/varnosil'),
  perEvent: path.join(root, 'build/native/varnosil_bench_per_event'),
};

const probe = `
  const done = arguments[arguments.length - 1];
  const ipc = window.__VARNOSIL_IPC__;
  const s = (window.__bench = { count: 0, outOfOrder: 0, first: 0, last: 0, start: 0 });
  ipc.listen('rpc:event', (e) => {
    const n = parseInt(e.payload.data.slice(0, 9), 10);
    if (n !== s.count) s.outOfOrder++;
    if (s.count === 0) s.first = performance.now();
    s.count++;
    s.last = performance.now();
  }).then(() => {
    s.start = performance.now();
    return ipc.invoke('rpc_spawn', {});
  }).then(() => done(true), (e) => done(String(e)));
`;

async function measure(name, binary) {
  const dir = tempDir();
  const cli = agentCli(dir, { onEof: 'exit', steps: [{ numberedLines: { count: LINES, size: 100 } }] });
  const app = await startApp({ binary, env: { VARNOSIL_CLI: cli } });
  try {
    const ok = await app.execAsync(probe);
    if (ok !== true) throw new Error(`${name}: ${ok}`);
    const deadline = Date.now() + 300000;
    let s;
    let previous = -1;
    let stalled = Date.now();
    for (;;) {
      s = await app.exec('return window.__bench');
      if (s.count >= LINES) break;
      if (s.count !== previous) {
        previous = s.count;
        stalled = Date.now();
      }
      if (Date.now() > deadline || Date.now() - stalled > 30000) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    const seconds = (s.last - s.start) / 1000;
    return { name, delivered: s.count, outOfOrder: s.outOfOrder, seconds, perSecond: s.count / seconds };
  } finally {
    await app.close();
  }
}

const batched = await measure('batched', binaries.batched);
const perEvent = await measure('one call per event', binaries.perEvent);
for (const r of [batched, perEvent]) {
  console.log(
    `${r.name.padEnd(20)} ${r.delivered}/${LINES} lines in order: ${r.outOfOrder === 0 && r.delivered === LINES}` +
      `  ${r.seconds.toFixed(2)} s  ${Math.round(r.perSecond)} lines/s`,
  );
}
console.log(`ratio (batched / one call per event): ${(batched.perSecond / perEvent.perSecond).toFixed(2)} (target: at least 4)`);
if (batched.delivered !== LINES || batched.outOfOrder !== 0) process.exitCode = 1;
