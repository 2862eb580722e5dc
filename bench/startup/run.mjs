// Start-up, memory and idle cost of the real binary under Xvfb, against the floor: the same
// platform layer serving a blank page (varnosil_bench_floor), measured in the same run.
//
//   xvfb-run -a node bench/startup/run.mjs        (after scripts/build.sh)
//
// Each run launches the binary through WebKitWebDriver with a small launcher that notes the
// exec time; the page stamps its first painted frame (a performance mark) and the fake
// agent notes when it receives its first line. After 5 s idle the PSS of the application and
// of every WebKit process it started (not the agent) is summed. The CPU time of the same
// processes is taken over 20 s idle and, for the interface, 20 s with a turn waiting for an
// approval.
import { execFileSync } from 'node:child_process';
import { chmodSync, readFileSync, readdirSync, readlinkSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import path from 'node:path';
import { brotliCompressSync, constants as zlib } from 'node:zlib';
import { startApp } from '../../tests/e2e/webdriver.mjs';
import { agentCli, readRecord, root, tempDir } from '../../tests/e2e/support.mjs';

const RUNS = Number(process.env.RUNS ?? 5);
const IDLE_MS = Number(process.env.IDLE_MS ?? 20000);
const GOALS = { ready: 1.1, memory: 1.15, firstPaintJsKb: 150, idleCpu: 2, waitingCpu: 10 };
const binaries = {
  app: path.join(root, 'build/native/varnosil'),
  floor: path.join(root, 'build/native/varnosil_bench_floor'),
};
const CLK_TCK = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const line = (o) => JSON.stringify(o);

const tabs = [
  line({ type: '$tab_opened', tabId: 'tab-a', workspaceDir: root, active: true }),
  line({ type: '$tab_opened', tabId: 'tab-b', workspaceDir: root }),
  ...['tab-a', 'tab-b'].map((tabId) => line({ type: '$ready', tabId })),
];
// Sent on the benchmark's own command: a running turn in the shown tab waits for an approval.
const waiting = [
  line({ type: 'user.message', tabId: 'tab-a', id: 1, text: 'run the tests' }),
  line({ type: 'model.turn.started', tabId: 'tab-a', turn: 1, model: 'm-flash' }),
  line({
    type: '$confirm_required',
    tabId: 'tab-a',
    id: 1,
    kind: 'run_command',
    command: 'npm test',
    prompt: { kind: 'shell', tone: 'warn', title: 'Run a command?', subtitle: 'npm test' },
  }),
];

function launcher(dir, binary) {
  const file = path.join(dir, 'launch.sh');
  const stamp = path.join(dir, 'exec.txt');
  writeFileSync(file, `#!/bin/bash\nprintf '%s %s\\n' "$EPOCHREALTIME" "$$" > '${stamp}'\nexec '${binary}' "$@"\n`);
  chmodSync(file, 0o755);
  return { file, read: () => readFileSync(stamp, 'utf8').trim().split(' ').map(Number) };
}

function children(pid) {
  try {
    return execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' }).split('\n').filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

function exe(pid) {
  try {
    return path.basename(readlinkSync(`/proc/${pid}/exe`));
  } catch {
    return '';
  }
}

/** The application and every WebKit process below it; the agent's tree is left out. */
function measuredPids(appPid) {
  const out = [appPid];
  const walk = (pid) => {
    for (const c of children(pid)) {
      const name = exe(c);
      if (/^WebKit/.test(name) || name === 'bwrap' || name === 'xdg-dbus-proxy') {
        if (/^WebKit/.test(name)) out.push(c);
        walk(c);
      }
    }
  };
  walk(appPid);
  return out;
}

/** PSS of a process and its parts: anonymous (heaps), file-backed (libraries, fonts), shared memory. */
function pss(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
    return { all: kb('Pss'), anon: kb('Pss_Anon'), file: kb('Pss_File'), shmem: kb('Pss_Shmem') };
  } catch {
    return { all: 0, anon: 0, file: 0, shmem: 0 };
  }
}
const pssKb = (pid) => pss(pid).all;

/**
 * The memory of `pids` as if nothing else ran on the machine: their anonymous PSS, and each
 * mapped file counted once, at the largest resident size any of them holds of it. PSS splits
 * a library's pages with every other process mapping it, so it falls while other programs
 * of the same engine run.
 */
function ownMb(pids) {
  let anonKb = 0;
  const files = new Map();
  for (const pid of pids) {
    anonKb += pss(pid).anon;
    let text = '';
    try {
      text = readFileSync(`/proc/${pid}/smaps`, 'utf8');
    } catch {
      continue;
    }
    let file = null;
    for (const l of text.split('\n')) {
      const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(\S.*)?$/.exec(l);
      if (head) file = head[1]?.startsWith('/') ? head[1] : null;
      else if (file && l.startsWith('Rss:')) {
        const kb = Number(/(\d+)/.exec(l)[1]);
        files.set(`${pid}:${file}`, (files.get(`${pid}:${file}`) ?? 0) + kb);
      }
    }
  }
  const perFile = new Map();
  for (const [key, kb] of files) {
    const file = key.slice(key.indexOf(':') + 1);
    perFile.set(file, Math.max(perFile.get(file) ?? 0, kb));
  }
  return (anonKb + [...perFile.values()].reduce((a, b) => a + b, 0)) / 1024;
}

function cpuTicks(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(f[11]) + Number(f[12]); // utime + stime
  } catch {
    return 0;
  }
}

async function cpuPercent(pids, ms) {
  const before = pids.map(cpuTicks);
  const t0 = performance.now();
  await sleep(ms);
  const used = pids.map(cpuTicks).reduce((a, t, i) => a + t - before[i], 0) / CLK_TCK;
  return (100 * used) / ((performance.now() - t0) / 1000);
}

const marksScript = `return Object.fromEntries(arguments[0].map((n) => {
  const e = performance.getEntriesByName(n)[0];
  return [n, e ? performance.timeOrigin + e.startTime : null];
}));`;

// Where the interface's start goes, in ms from the navigation: the page, the entry script
// and the stylesheet fetched (where the engine times them), the agent's start begun (the
// entry running), its spawn asked for, the first frame, the agent's first line; and the
// navigation from exec.
const phasesScript = `const res = performance.getEntriesByType('resource');
const fetched = (re) => res.find((e) => re.test(e.name))?.responseEnd ?? null;
const mark = (n) => performance.getEntriesByName(n)[0]?.startTime ?? null;
return { origin: performance.timeOrigin, page: performance.getEntriesByType('navigation')[0]?.responseEnd ?? null,
  entry: fetched(/\\/assets\\/index-[^/]*\\.js$/), style: fetched(/\\.css$/), start: mark('varnosil:agent-start'), spawn: mark('varnosil:spawn'), frame: mark('varnosil:first-frame') };`;
const phaseNames = { page: 'page', entry: 'entry fetched', style: 'stylesheet fetched', start: 'agent start begun', spawn: 'spawn asked', frame: 'first frame', line: "agent's first line" };

async function launch(kind, { cpu = false } = {}) {
  const dir = tempDir();
  const record = path.join(dir, 'agent.jsonl');
  const cli = agentCli(dir, {
    onEof: 'exit',
    record,
    recordTimes: true,
    replies: [
      { whenCmd: 'desktop_resync', send: tabs },
      { whenCmd: 'bench_wait', send: waiting },
    ],
  });
  const wrap = launcher(dir, binaries[kind]);
  const app = await startApp({ binary: wrap.file, env: { VARNOSIL_CLI: cli } });
  try {
    const marks = kind === 'app' ? ['varnosil:first-frame', 'varnosil:tabs-shown'] : ['varnosil:first-frame'];
    const at = await app.waitFor(`const m = (() => { ${marksScript} })(); return Object.values(m).every((v) => v) && m;`, [marks], 60000);
    const firstLine = () => readRecord(record).find((r) => typeof r.line === 'string');
    const agentLine = await (async () => {
      for (const end = Date.now() + 60000; Date.now() < end; await sleep(20)) {
        const r = firstLine();
        if (r) return r.at;
      }
      throw new Error(`${kind}: the agent received no line`);
    })();
    const [execSec, pid] = wrap.read();
    const execMs = execSec * 1000;
    const result = {
      load: loadavg()[0],
      firstFrame: at['varnosil:first-frame'] - execMs,
      tabsShown: at['varnosil:tabs-shown'] ? at['varnosil:tabs-shown'] - execMs : null,
      ready: agentLine - execMs,
    };
    const { origin, ...phases } = await app.exec(phasesScript);
    result.phases = { navigation: origin - execMs, ...phases, line: agentLine - origin };
    await sleep(5000);
    const pids = measuredPids(pid);
    result.processes = pids.map((p) => `${exe(p)}:${Math.round(pssKb(p) / 1024)}`).join(' ');
    result.pssMb = pids.reduce((a, p) => a + pssKb(p), 0) / 1024;
    result.ownMb = ownMb(pids);
    // The web process's share by kind: its anonymous part is the page's heaps (ours and the
    // engine's); the file part shrinks as other processes map the same libraries.
    const web = pids.filter((p) => exe(p) === 'WebKitWebProcess').map(pss);
    for (const kind of ['anon', 'file', 'shmem']) result[`web_${kind}`] = web.reduce((a, x) => a + x[kind], 0) / 1024;
    if (cpu) {
      result.idleCpu = await cpuPercent(pids, IDLE_MS);
      if (kind === 'app') {
        await app.exec(`window.__VARNOSIL_IPC__.invoke('rpc_send', { line: '{"cmd":"bench_wait"}' }); return true;`);
        await app.waitFor(`return !!document.querySelector('[data-tab-id="tab-a"] .approval');`, [], 30000);
        await sleep(1000);
        result.animations = await app.exec(
          `return document.getAnimations().filter((a) => a.playState === 'running').map((a) => a.animationName ?? a.constructor.name);`,
        );
        result.waitingCpu = await cpuPercent(measuredPids(pid), IDLE_MS);
      }
    }
    return result;
  } finally {
    await app.close();
    await sleep(500);
  }
}

/**
 * The scripts the page loads before its first paint: the entry and its static imports; and
 * before the tabs are shown: those and the tabs' interface (the TabRuntime chunk) with its
 * static imports.
 */
function firstPaintScripts() {
  const dist = path.join(root, 'web/dist');
  const html = readFileSync(path.join(dist, 'index.html'), 'utf8');
  const withImports = (start, seen = new Set()) => {
    const queue = [...start];
    while (queue.length) {
      const file = queue.shift();
      if (seen.has(file)) continue;
      seen.add(file);
      const text = readFileSync(path.join(dist, file), 'utf8');
      for (const m of text.matchAll(/(?:\bfrom|\bimport)\s*["'](\.\/[^"']+\.js)["']/g)) {
        queue.push(path.posix.join(path.posix.dirname(file), m[1]));
      }
    }
    return seen;
  };
  const entry = [...html.matchAll(/<script[^>]+src="\.?\/?([^"]+\.js)"/g), ...html.matchAll(/<link[^>]+rel="modulepreload"[^>]+href="\.?\/?([^"]+\.js)"/g)].map((m) => m[1]);
  const all = readdirSync(path.join(dist, 'assets')).filter((f) => f.endsWith('.js'));
  const seen = withImports(entry);
  const tabs = withImports(all.filter((f) => /^TabRuntime-/.test(f)).map((f) => `assets/${f}`), new Set(seen));
  const br = (f) => brotliCompressSync(readFileSync(path.join(dist, f)), { params: { [zlib.BROTLI_PARAM_QUALITY]: 11 } }).length;
  const sum = (files) => [...files].reduce((a, f) => a + br(f), 0) / 1024;
  return { files: [...seen], before: sum(seen), tabs: sum(tabs), tabFiles: tabs.size, total: sum(all.map((f) => `assets/${f}`)), chunks: all.length };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const n = s.length;
  return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
};
const verdict = (ok) => (ok ? 'PASS' : 'FAIL');
let failed = false;
const report = (label, ok, text) => {
  if (!ok) failed = true;
  console.log(`${verdict(ok)}  ${label.padEnd(34)} ${text}`);
};

const js = firstPaintScripts();
const runs = { app: [], floor: [] };
for (let i = 0; i < RUNS; i++) {
  // Alternating, so that a change of load hits both alike.
  for (const kind of i % 2 ? ['floor', 'app'] : ['app', 'floor']) runs[kind].push(await launch(kind));
}
const cpu = { app: await launch('app', { cpu: true }), floor: await launch('floor', { cpu: true }) };

for (const kind of ['app', 'floor']) {
  console.log(`${kind === 'app' ? 'interface' : 'floor (blank page)'}:`);
  for (const r of runs[kind]) {
    console.log(
      `  first frame ${r.firstFrame.toFixed(0)} ms  agent's first line ${r.ready.toFixed(0)} ms` +
        (r.tabsShown === null ? '' : `  tabs shown ${r.tabsShown.toFixed(0)} ms`) +
        `  PSS ${r.pssMb.toFixed(0)} MB (${r.processes})  load ${r.load.toFixed(1)}`,
    );
    if (r.phases) console.log(`    ${phasesText(r.phases)}`);
  }
}
function phasesText(p) {
  const ms = (v) => (v === null || v === undefined ? 'n/a' : `${v.toFixed(0)} ms`);
  return `navigation ${ms(p.navigation)} from exec; then ` + Object.entries(phaseNames).map(([k, n]) => `${n} ${ms(p[k])}`).join(', ');
}
const m = (kind, key) => median(runs[kind].map((r) => r[key]));
const ratio = (key) => m('app', key) / m('floor', key);
console.log(`medians of ${RUNS} runs each, interface / floor:`);
report('first painted frame', ratio('firstFrame') <= GOALS.ready,
  `${m('app', 'firstFrame').toFixed(0)} ms / ${m('floor', 'firstFrame').toFixed(0)} ms = ${ratio('firstFrame').toFixed(2)} (goal: at most ${GOALS.ready})`);
report("ready (agent's first line)", ratio('ready') <= GOALS.ready,
  `${m('app', 'ready').toFixed(0)} ms / ${m('floor', 'ready').toFixed(0)} ms = ${ratio('ready').toFixed(2)} (goal: at most ${GOALS.ready})`);
// Each run's launches are adjacent, so their ratio is steadier than the medians' when the
// machine's load drifts; printed beside the verdict, which stays on the medians.
const paired = (key) => median(runs.app.map((r, i) => r[key] / runs.floor[i][key])).toFixed(2);
console.log(`      median of the runs' own ratios: first frame ${paired('firstFrame')}, ready ${paired('ready')}, PSS ${paired('pssMb')}`);
const phaseMedians = (kind) =>
  Object.fromEntries(
    ['navigation', ...Object.keys(phaseNames)].map((k) => {
      const xs = runs[kind].map((r) => r.phases[k]).filter((v) => typeof v === 'number');
      return [k, xs.length ? median(xs) : null];
    }),
  );
console.log(`      interface start, medians: ${phasesText(phaseMedians('app'))}`);
console.log(`      floor start, medians: ${phasesText(phaseMedians('floor'))}`);
console.log(`      tabs shown (interface only)        ${m('app', 'tabsShown').toFixed(0)} ms`);
report('PSS after 5 s idle', ratio('pssMb') <= GOALS.memory,
  `${m('app', 'pssMb').toFixed(0)} MB / ${m('floor', 'pssMb').toFixed(0)} MB = ${ratio('pssMb').toFixed(2)} (goal: at most ${GOALS.memory})`);
console.log(`      memory with each file counted once (steady whatever else runs)  ${m('app', 'ownMb').toFixed(0)} MB / ${m('floor', 'ownMb').toFixed(0)} MB = ${ratio('ownMb').toFixed(2)}`);
console.log(
  `      web process PSS by kind, interface / floor: ` +
    ['anon', 'file', 'shmem'].map((k) => `${k} ${m('app', `web_${k}`).toFixed(0)} / ${m('floor', `web_${k}`).toFixed(0)} MB`).join(', ') +
    ` (anonymous: ${(m('app', 'web_anon') / m('floor', 'web_anon')).toFixed(2)}x)`,
);
report('JS before the first paint (Brotli)', js.before < GOALS.firstPaintJsKb,
  `${js.before.toFixed(1)} KB in ${js.files.length} file(s) of ${js.chunks} (all scripts ${js.total.toFixed(1)} KB; goal: under ${GOALS.firstPaintJsKb} KB)`);
console.log(`      JS before the tabs are shown (Brotli)  ${js.tabs.toFixed(1)} KB in ${js.tabFiles} file(s), loaded beside the agent's start`);
const s = IDLE_MS / 1000;
console.log(`      load average (1 min) at the CPU runs: interface ${cpu.app.load.toFixed(1)}, floor ${cpu.floor.load.toFixed(1)}`);
report(`CPU over ${s} s idle, two tabs`, cpu.app.idleCpu < GOALS.idleCpu,
  `${cpu.app.idleCpu.toFixed(2)} % of one core (floor ${cpu.floor.idleCpu.toFixed(2)} %; goal: under ${GOALS.idleCpu} %)`);
report(`CPU over ${s} s waiting for approval`, cpu.app.waitingCpu < GOALS.waitingCpu,
  `${cpu.app.waitingCpu.toFixed(2)} % of one core (floor idle ${cpu.floor.idleCpu.toFixed(2)} %; goal: under ${GOALS.waitingCpu} %)`);
console.log(`      animations running while waiting: ${cpu.app.animations.join(', ') || 'none'}`);
console.log(failed ? 'FAIL' : 'PASS');
