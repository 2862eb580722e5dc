// Relay benchmark: the fake agent writes LINES lines of about 100 bytes as fast as it can,
// and the floor's blank page (bench/startup/blank) counts the rpc:event deliveries and
// checks their order, so that the figure is what the native side costs. Runs the floor once
// with batched delivery and once with one script call per event, under the same display.
//
//   xvfb-run -a node bench/relay/run.mjs        (after scripts/build.sh)
import path from 'node:path';
import { startApp } from '../../tests/e2e/webdriver.mjs';
import { agentCli, root, tempDir } from '../../tests/e2e/support.mjs';

const LINES = Number(process.env.LINES ?? 200000);
const TARGET = 4;
const binaries = {
  batched: path.join(root, 'build/native/varnosil_bench_floor'),
  perEvent: path.join(root, 'build/native/varnosil_bench_floor_per_event'),
};

async function measure(name, binary) {
  const dir = tempDir();
  // The agent waits for the page's first line, so the page is listening before it writes.
  const cli = agentCli(dir, { onEof: 'exit', steps: [{ waitForLines: 1 }, { numberedLines: { count: LINES, size: 100 } }] });
  const app = await startApp({ binary, env: { VARNOSIL_CLI: cli } });
  try {
    const deadline = Date.now() + 300000;
    let s;
    let previous = -1;
    let stalled = Date.now();
    for (;;) {
      s = await app.exec('return window.__floor');
      if (s.error) throw new Error(`${name}: ${s.error}`);
      if (s.count >= LINES) break;
      if (s.count !== previous) {
        previous = s.count;
        stalled = Date.now();
      }
      if (Date.now() > deadline || Date.now() - stalled > 30000) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    // From the first line to the last: the agent's start-up is not the relay's.
    const seconds = (s.last - s.first) / 1000;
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
const ratio = batched.perSecond / perEvent.perSecond;
const ok = ratio >= TARGET && batched.delivered === LINES && batched.outOfOrder === 0;
console.log(`${ok ? 'PASS' : 'FAIL'}  ratio (batched / one call per event): ${ratio.toFixed(2)} (target: at least ${TARGET})`);
if (!ok) process.exitCode = 1;
