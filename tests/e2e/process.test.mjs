// Relaunching the application: the ordinary exit first (the agent is stopped), then the
// executable recorded at start runs again in the same process.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync, renameSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startApp } from './webdriver.mjs';
import { alive, binary, childPids, invokeScript, readRecord, tempDir, until } from './support.mjs';

// An agent that records its start and the end of its input, then exits.
const agentSource = `
import { appendFileSync } from 'node:fs';
const record = (o) => appendFileSync(process.argv[2], JSON.stringify(o) + '\\n');
record({ start: process.pid });
process.stdin.on('data', () => {});
process.stdin.on('end', () => { record({ eof: process.pid }); process.exit(0); });
`;

/** Descriptors above 2 of a process: target and whether they close on exec. */
function descriptors(pid) {
  const out = [];
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    if (Number(fd) <= 2) continue;
    try {
      const flags = parseInt(/flags:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/fdinfo/${fd}`, 'utf8'))[1], 8);
      out.push({ fd: Number(fd), target: readlinkSync(`/proc/${pid}/fd/${fd}`), cloexec: (flags & 0o2000000) !== 0 });
    } catch {
      // closed meanwhile
    }
  }
  return out;
}

const starts = (record) => readRecord(record).filter((r) => 'start' in r).map((r) => r.start);
const exeOf = (pid) => {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return null;
  }
};

test('restart stops the agent, then runs the replaced executable; exit stays refused', async () => {
  const dir = tempDir();
  const exe = path.join(dir, 'bin', 'varnosil');
  mkdirSync(path.dirname(exe));
  copyFileSync(binary, exe);
  chmodSync(exe, 0o755);
  const agent = path.join(dir, 'agent.mjs');
  writeFileSync(agent, agentSource);
  const record = path.join(dir, 'record.jsonl');
  const app = await startApp({ binary: exe, env: { VARNOSIL_CLI: `node ${agent} ${record}`, XDG_CONFIG_HOME: dir } });
  const [pid] = childPids(app.driver.pid);
  try {
    assert.deepEqual(await app.execAsync(invokeScript, ['plugin:process|exit', { code: 0 }]), {
      err: 'plugin:process|exit not allowed',
    });
    // The interface starts the agent when it loads.
    const [first] = await until(() => starts(record).length === 1 && starts(record), 15000, 'the agent');
    assert.ok(childPids(pid).includes(first));
    const oldDescriptors = descriptors(pid);
    const oldChildren = childPids(pid);

    // Replaced the way an update replaces it: a new file renamed over the old one.
    copyFileSync(binary, `${exe}.new`);
    chmodSync(`${exe}.new`, 0o755);
    renameSync(`${exe}.new`, exe);
    assert.equal(exeOf(pid), `${exe} (deleted)`);

    // The page goes away with the old image: its answer may not arrive.
    await app.exec(`window.__VARNOSIL_IPC__.invoke('plugin:process|restart', {}); return null;`).catch(() => {});
    await until(() => exeOf(pid) === exe, 20000, 'the new image');
    // The agent read the end of its input and was reaped before the new image started:
    // nothing there would wait for it.
    assert.ok(readRecord(record).some((r) => r.eof === first), JSON.stringify(readRecord(record)));
    assert.equal(existsSync(`/proc/${first}`), false);

    // The new image loads the interface, which starts a new agent of its own.
    const [, second] = await until(() => starts(record).length === 2 && starts(record), 20000, 'the new agent');
    assert.ok(childPids(pid).includes(second));
    // The old image's web helpers end with it and are reaped, not left as zombies.
    await until(() => oldChildren.every((old) => !existsSync(`/proc/${old}`)), 10000, 'the old helpers to go');

    // Nothing of the old image's descriptors reached the new one: its pipes and sockets
    // are gone, and the libraries' own descriptors without close-on-exec are not doubled.
    const kernelObjects = (list) => new Set(list.map((d) => d.target).filter((t) => /^(socket|pipe):/.test(t)));
    const inherited = (list) => list.filter((d) => !d.cloexec && !d.target.startsWith('socket:')).map((d) => d.target).sort();
    const inheritedSockets = (list) => list.filter((d) => !d.cloexec && d.target.startsWith('socket:')).length;
    // A library's socket can be caught between its creation and its close-on-exec flag
    // (a web helper being started), in either image; such a socket is gone moments later.
    // The new image may then hold no more of them than the old one.
    let after = descriptors(pid);
    await until(() => {
      after = descriptors(pid);
      return inheritedSockets(after) <= inheritedSockets(oldDescriptors);
    }, 10000, 'the new image to settle').catch(() => {});
    const before = kernelObjects(oldDescriptors);
    assert.deepEqual([...kernelObjects(after)].filter((t) => before.has(t)), []);
    assert.deepEqual(inherited(after), inherited(oldDescriptors));
    assert.ok(inheritedSockets(after) <= inheritedSockets(oldDescriptors), JSON.stringify({ after, before: oldDescriptors }));
  } finally {
    await app.close();
    if (alive(pid)) process.kill(pid, 'SIGKILL');
  }
});
