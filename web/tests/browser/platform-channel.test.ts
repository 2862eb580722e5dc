// The built interface's native channel against the emulated native side.
import { expect, test } from 'vitest';
import { browserSuite } from './harness';
import { EmulatedNative, WEB_DIST } from './native';

const suite = browserSuite(WEB_DIST);

test('the page invokes commands and hears the agent through the injected channel, record and payload listeners alike', async () => {
  // The interface starts the agent too and sends its resync: the agent speaks only after
  // that line and the test's first one.
  const native = new EmulatedNative({
    steps: [{ waitForLines: 2 }, { stdout: 'hello "there" \u2028 </script>\n' }, { waitForLines: 3 }, { exit: 4 }],
  });
  const page = await suite.browser.newPage();
  await native.attach(page);
  await page.goto(suite.server.url);
  const result = await page.evaluate(async () => {
    const ipc = (window as unknown as { __VARNOSIL_IPC__: any }).__VARNOSIL_IPC__;
    const got: unknown[] = [];
    const bare: unknown[] = [];
    await ipc.listen('rpc:event', (e: any) => got.push(e.event === 'rpc:event' ? e.payload.data : e));
    await ipc.listenPayloads('rpc:event', (payload: any) => bare.push(payload.data));
    const exited = new Promise((r) => ipc.listen('rpc:exit', (e: any) => r(e.payload)));
    await ipc.invoke('rpc_spawn', {});
    await ipc.invoke('rpc_send', { line: 'first' });
    while (got.length === 0) await new Promise((r) => setTimeout(r, 10));
    await ipc.invoke('rpc_send', { line: 'from the test' });
    const exit = await exited;
    const missing = await ipc.invoke('no_such', {}).then(() => 'resolved', (e: unknown) => e);
    return { got, bare, exit, missing };
  });
  expect(result.got).toEqual(['hello "there" \u2028 </script>']);
  expect(result.bare).toEqual(result.got);
  expect(result.exit).toEqual({ code: 4 });
  expect(result.missing).toBe('command no_such not found');
  expect(native.record().filter((l) => l !== '{"cmd":"desktop_resync"}')).toEqual(['first', 'from the test']);
  native.dispose();
  await page.close();
});

test('byte buffers and blobs reach the command as their bytes, beside the other arguments', async () => {
  // The interface's own invocations at start-up are answered with null and left out.
  const got: Record<string, unknown>[] = [];
  const native = new EmulatedNative({ steps: [] }, (cmd, args) => {
    if (!['one', 'two', 'three'].includes(cmd)) return null;
    got.push(args);
    return cmd;
  });
  const page = await suite.browser.newPage();
  await native.attach(page);
  await page.goto(suite.server.url);
  const replies = await page.evaluate(async () => {
    const ipc = (window as unknown as { __VARNOSIL_IPC__: any }).__VARNOSIL_IPC__;
    const bytes = new Uint8Array([0, 10, 255, 13, 10]);
    return [
      await ipc.invoke('one', { bytes: new Blob([bytes]), text: 'ä\n"x"', n: 1 }),
      await ipc.invoke('two', { list: [bytes.subarray(1, 3), bytes.buffer, new Blob([])] }),
      await ipc.invoke('three', { bytes: new Blob([new Uint8Array(3 << 20).fill(7)]) }),
    ];
  });
  expect(replies).toEqual(['one', 'two', 'three']);
  const arr = (v: unknown) => Array.from(v as Uint8Array);
  expect(arr(got[0].bytes)).toEqual([0, 10, 255, 13, 10]);
  expect([got[0].text, got[0].n]).toEqual(['ä\n"x"', 1]);
  expect((got[1].list as unknown[]).map(arr)).toEqual([[10, 255], [0, 10, 255, 13, 10], []]);
  const big = got[2].bytes as Uint8Array;
  expect([big.length, big[0], big[big.length - 1]]).toEqual([3 << 20, 7, 7]);
  native.dispose();
  await page.close();
});
