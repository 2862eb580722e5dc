// The real binary under Xvfb, driven through WebKitWebDriver, with the scripted fake agent.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startApp } from './webdriver.mjs';
import { agentCli, alive, binary, childPids, invokeScript, probeScript, readRecord, tempDir, until } from './support.mjs';

const tricky = 'say "hi" \\ </script> \u2028 ${x} \u00e9';

async function withApp(scenario, fn) {
  const dir = tempDir();
  const record = path.join(dir, 'record.jsonl');
  const app = await startApp({ binary, env: { VARNOSIL_CLI: agentCli(dir, { record, ...scenario }) } });
  try {
    await fn(app, record);
  } finally {
    await app.close();
  }
}


test('the window opens on the embedded page, fitted and centred on a 1024 x 768 screen', async () => {
  await withApp({ steps: [] }, async (app) => {
    assert.equal(await app.title(), 'Varnosil');
    assert.equal(await app.exec('return location.href'), 'varnosil://localhost/index.html');
    // 90 % of 1024 x 768 is 921.6 x 691.2, rounded to whole pixels and centred.
    const rect = await app.windowRect();
    assert.deepEqual(rect, { x: 51, y: 38, width: 922, height: 691 });
  });
});

test('agent lines, standard error and the end reach the page as events', async () => {
  // The interface itself starts the agent and sends desktop_resync; the agent speaks only
  // once the probe has sent its own line.
  const scenario = {
    steps: [
      { waitForLines: 2 },
      { stdout: `${tricky}\r\n` },
      { stderr: 'warming up\n' },
      { stdout: 'last line without a line feed' },
      { exit: 3 },
    ],
  };
  await withApp(scenario, async (app, record) => {
    assert.equal(await app.execAsync(probeScript), true);
    assert.deepEqual(await app.execAsync(invokeScript, ['rpc_spawn', {}]), { ok: null });
    assert.deepEqual(await app.execAsync(invokeScript, ['rpc_send', { line: 'hello "agent"' }]), { ok: null });
    const events = await until(async () => {
      const ev = await app.exec('return window.__events');
      return ev.some(([name]) => name === 'rpc:exit') && ev;
    }, 10000, 'rpc:exit');
    const of = (name) => events.filter(([n]) => n === name).map(([, p]) => p);
    assert.deepEqual(of('rpc:event'), [{ data: tricky }, { data: 'last line without a line feed' }]);
    assert.deepEqual(of('rpc:stderr'), [{ data: 'warming up' }]);
    assert.deepEqual(of('rpc:exit'), [{ code: 3 }]);
    // The interface's resync and the probe's line come from two senders: either may be first.
    assert.deepEqual(
      readRecord(record)
        .filter((r) => 'line' in r)
        .map((r) => r.line)
        .sort(),
      ['hello "agent"', '{"cmd":"desktop_resync"}'].sort(),
    );
    // The state was emptied before rpc:exit: sending now finds no agent.
    assert.deepEqual(await app.execAsync(invokeScript, ['rpc_send', { line: 'x' }]), { err: 'rpc not spawned' });
  });
});

test('bad invocations answer errors and the application goes on', async () => {
  await withApp({ steps: [] }, async (app) => {
    const cases = [
      ['no_such_command', {}, /not found/],
      ['RPC_SPAWN', {}, /not found/],
      ['rpc_send', {}, /`line`.*`rpc_send`/],
      ['open_in_editor', { command: 'x', path: 'a', line: 1.5 }, /`line`.*`open_in_editor`/],
      ['list_workspace_tree', { root: '/' }, /`maxDepth`/],
      ['rpc_send', { line: 5 }, /`line`.*`rpc_send`/],
      ['plugin:window|set_title', { title: 'x' }, /not allowed/],
      ['plugin:process|exit', { code: 0 }, /not allowed/],
    ];
    for (const [cmd, args, expected] of cases) {
      const r = await app.execAsync(invokeScript, [cmd, args]);
      assert.ok(r.err && expected.test(r.err), `${cmd}: ${JSON.stringify(r)}`);
    }
    assert.equal(await app.title(), 'Varnosil');
  });
});

test('only our own top frame can invoke: a subframe, a forged message and a navigation reach nothing', async () => {
  await withApp({ steps: [] }, async (app, record) => {
    const direct = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      window.webkit.messageHandlers.varnosil
        .postMessage(JSON.stringify({ key: 'guess', cmd: 'rpc_send', args: { line: 'forged' } }))
        .then((r) => done(JSON.parse(r)), (e) => done({ rejected: String(e) }));
    `);
    assert.deepEqual(direct, { err: 'invocation refused' });
    const framed = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      const f = document.createElement('iframe');
      f.srcdoc = '<p>frame</p>';
      f.onload = () => {
        const w = f.contentWindow;
        const mh = w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.varnosil;
        if (!mh) return done({ noHandler: true, ipc: typeof w.__VARNOSIL_IPC__ });
        mh.postMessage(JSON.stringify({ cmd: 'rpc_send', args: { line: 'forged' } }))
          .then((r) => done({ reply: JSON.parse(r), ipc: typeof w.__VARNOSIL_IPC__ }), (e) => done({ rejected: String(e) }));
      };
      document.body.appendChild(f);
    `);
    assert.ok(framed.noHandler || framed.reply?.err === 'invocation refused', JSON.stringify(framed));
    assert.equal(framed.ipc, 'undefined');
    // The request-body paths (a whole body, a body in pieces, the clipboard's image and its
    // pieces) check the same: without the key, from the page or a subframe, and a plain
    // GET, nothing runs and nothing is read.
    const bodies = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      const forged = JSON.stringify({ key: 'guess', cmd: 'rpc_send', args: { line: 'forged', b: { body: 0 } }, sizes: [1] }) + '\\n!';
      const piece = JSON.stringify({ key: 'guess', id: 1, last: true }) + '\\n' + forged;
      const clip = JSON.stringify({ key: 'guess', limit: 1e9, id: 1, offset: 0 });
      const send = (w, path, init) => w.fetch(path, init).then((r) => r.text()).then(JSON.parse, (e) => ({ rejected: String(e) }));
      const f = document.createElement('iframe');
      f.srcdoc = '<p>frame</p>';
      f.onload = async () => {
        const out = [];
        for (const [path, body] of [['/.invoke', forged], ['/.invoke-part', piece], ['/.clipboard-image', clip], ['/.clipboard-image-part', clip]]) {
          out.push(await send(window, path, { method: 'POST', body }));
          out.push(await send(f.contentWindow, path, { method: 'POST', body }));
          out.push(await send(window, path, {}));
        }
        done(out);
      };
      document.body.appendChild(f);
    `);
    assert.deepEqual(bodies, Array(12).fill({ err: 'invocation refused' }));
    await app.exec(`location.href = 'http://127.0.0.1:9/elsewhere'; return null;`);
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await app.exec('return location.href'), 'varnosil://localhost/index.html');
    assert.equal(await app.exec('return typeof window.__VARNOSIL_IPC__.invoke'), 'function');
    await new Promise((r) => setTimeout(r, 300));
    assert.ok(!readRecord(record).some((r) => r.line === 'forged'), 'a forged line reached the agent');
  });
});

for (const [what, scenario] of [
  ['ends on end of input', { steps: [] }],
  ['ignores end of input and has a child', { onEof: 'linger', steps: [{ spawnChild: true }] }],
]) {
  test(`closing the window stops an agent that ${what}, and the application exits`, async () => {
    await withApp(scenario, async (app, record) => {
      assert.deepEqual(await app.execAsync(invokeScript, ['rpc_spawn', {}]), { ok: null });
      const started = await until(() => {
        const r = readRecord(record);
        return r.some((e) => 'start' in e) && (!scenario.steps.length || r.some((e) => 'childPid' in e)) && r;
      }, 10000, 'agent start');
      const agentPid = started.find((e) => 'start' in e).start;
      const childPid = started.find((e) => 'childPid' in e)?.childPid;
      const [appPid] = childPids(app.driver.pid);
      assert.ok(appPid, 'the application runs under the driver');
      await app.cmd('DELETE', '/window').catch(() => {});
      // 3 s of grace, then the kill; generous bounds for a loaded machine.
      await until(() => !alive(appPid) || childPids(app.driver.pid).length === 0, 15000, 'application exit');
      assert.equal(alive(agentPid), false, 'agent still running');
      if (childPid) await until(() => !alive(childPid), 5000, "agent's child to end");
    });
  });
}
