// The undecorated window under a real window manager: moving it from drag regions,
// maximising by double click, resizing from its edges, and files or text dragged onto it
// from another program. Pointer input comes from xdotool; the window manager (openbox) is
// started on this display for these tests and stopped after them.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { pathToFileURL } from 'node:url';
import { startApp } from './webdriver.mjs';
import { alive, binary, childPids, invokeScript, tempDir, until } from './support.mjs';

const dragSource = process.env.VARNOSIL_DRAG_SOURCE ?? path.join(path.dirname(binary), 'drag_source');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function xdo(...args) {
  return execFileSync('xdotool', args.map(String), { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
}

function xdoOk(...args) {
  return new Promise((resolve) => execFile('xdotool', args.map(String), (err, out) => resolve(err ? null : out.trim())));
}

/** Moves the pointer from `from` to `to` in small steps, as a hand would. */
async function glide(from, to, steps = 15) {
  for (let i = 1; i <= steps; i++) {
    xdo('mousemove', Math.round(from[0] + ((to[0] - from[0]) * i) / steps), Math.round(from[1] + ((to[1] - from[1]) * i) / steps));
    await sleep(40);
  }
}

/** Press at `from`, move to `to`, release: a drag made by hand. */
async function dragPointer(from, to) {
  xdo('mousemove', ...from);
  await sleep(300);
  xdo('mousedown', 1);
  await sleep(300);
  await glide(from, to);
  await sleep(400);
  xdo('mouseup', 1);
}

let wm;

before(async () => {
  // Without a window manager, moves, resizes and maximising do nothing.
  wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  await until(() => xdoOk('get_num_desktops'), 15000, 'the window manager');
});

after(async () => {
  if (!wm || wm.exitCode !== null) return;
  const gone = new Promise((r) => wm.once('exit', r));
  wm.kill('SIGTERM');
  await gone;
});

/** The application with its own settings folders, mapped, focused and sized as asked. */
async function withWindow(rect, fn) {
  const home = tempDir();
  const app = await startApp({
    binary,
    env: {
      XDG_CONFIG_HOME: path.join(home, 'config'),
      XDG_DATA_HOME: path.join(home, 'data'),
      XDG_CACHE_HOME: path.join(home, 'cache'),
    },
  });
  const [appPid] = childPids(app.driver.pid);
  try {
    // Managed once the window manager has mapped and focused it.
    await until(async () => {
      const active = await xdoOk('getactivewindow');
      const ours = (await xdoOk('search', '--onlyvisible', '--pid', appPid))?.split('\n') ?? [];
      return active && ours.includes(active);
    }, 15000, 'the window to be managed');
    await app.cmd('POST', '/window/rect', rect);
    await until(async () => {
      const r = await app.windowRect();
      return r.x === rect.x && r.y === rect.y && r.width === rect.width && r.height === rect.height;
    }, 10000, 'the window rect');
    await fn(app);
  } finally {
    await app.close();
    // The next test's window must not meet this one.
    if (appPid) await until(() => !alive(appPid), 10000, 'the application to exit');
  }
}

const invoke = (app, cmd) => app.execAsync(invokeScript, [cmd, {}]);

/** The window's rect once it meets `ok` and holds between two readings 300 ms apart. */
async function restingRect(app, ok, what) {
  let last = null;
  try {
    return await until(async () => {
      const r = await app.windowRect();
      const same = last && JSON.stringify(r) === JSON.stringify(last) && ok(r);
      last = r;
      if (!same) await sleep(300);
      return same && r;
    }, 15000, what);
  } catch (e) {
    throw new Error(`${e.message}: the window is at ${JSON.stringify(last)}`);
  }
}

/** The screen point of page point (x, y). */
async function onScreen(app, x, y) {
  const r = await app.windowRect();
  return [r.x + x, r.y + y];
}

// A drag region 300 x 40 at the top holding a window button, and a log of the presses the
// page sees.
const regionPage = `
  const region = document.createElement('div');
  region.setAttribute('data-varnosil-drag-region', '');
  region.style.cssText = 'position:fixed;left:100px;top:0;width:300px;height:40px;background:#36c;z-index:2147483647';
  const button = document.createElement('button');
  button.id = 'win-button';
  button.style.cssText = 'position:absolute;right:0;top:0;width:40px;height:40px';
  region.appendChild(button);
  document.body.appendChild(region);
  window.__presses = [];
  window.addEventListener('mousedown', (e) => window.__presses.push(e.target.id || e.target.tagName), true);
  return true;
`;

test('a drag region moves the window; a double click maximises and restores it; its buttons never drag', async () => {
  await withWindow({ x: 100, y: 120, width: 600, height: 420 }, async (app) => {
    await app.exec(regionPage);
    const start = await app.windowRect();
    await dragPointer(await onScreen(app, 150, 20), await onScreen(app, 250, 80));
    // On a busy machine the window manager follows the pointer late: wait for where it comes to rest.
    const end = await restingRect(
      app,
      (r) => Math.abs(r.x - start.x - 100) <= 10 && Math.abs(r.y - start.y - 60) <= 10,
      `the window moved by 100, 60 from ${JSON.stringify(start)}`,
    );
    assert.equal(end.width, start.width);

    // Pressing the button inside the region and moving leaves the window where it is.
    const [bx, by] = await onScreen(app, 380, 20);
    await dragPointer([bx, by], [bx + 120, by + 90]);
    await sleep(1000);
    assert.deepEqual(await app.windowRect(), end);
    assert.equal((await app.exec('return window.__presses')).at(-1), 'win-button');

    xdo('mousemove', ...(await onScreen(app, 200, 20)));
    await sleep(300);
    xdo('click', '--repeat', 2, '--delay', 80, 1);
    await until(async () => (await invoke(app, 'plugin:window|is_maximized')).ok === true, 10000, 'maximised');
    await until(async () => (await app.windowRect()).width === 1024, 10000, 'the maximised size');

    // Well after the double-click time, or the page counts on to a third and fourth click.
    await sleep(1500);
    xdo('mousemove', ...(await onScreen(app, 200, 20)));
    await sleep(300);
    xdo('click', '--repeat', 2, '--delay', 80, 1);
    await until(async () => (await invoke(app, 'plugin:window|is_maximized')).ok === false, 10000, 'restored');
    await until(async () => {
      const r = await app.windowRect();
      return r.width === end.width && r.height === end.height;
    }, 10000, 'the restored size');
  });
});

test('the bottom-right corner resizes the window down to its minimum size; the page never sees those presses', async () => {
  await withWindow({ x: 60, y: 60, width: 700, height: 500 }, async (app) => {
    await app.exec(regionPage);
    await dragPointer(await onScreen(app, 698, 498), await onScreen(app, 638, 438));
    const r1 = await restingRect(
      app,
      (r) => Math.abs(r.width - 640) <= 10 && Math.abs(r.height - 440) <= 10,
      'the window shrunk to 640 x 440',
    );
    assert.deepEqual([r1.x, r1.y], [60, 60]);

    // Far past the minimum: it stops at 480 x 320.
    await dragPointer(await onScreen(app, r1.width - 2, r1.height - 2), await onScreen(app, 40, 30));
    await until(async () => {
      const r = await app.windowRect();
      return r.width === 480 && r.height === 320;
    }, 10000, 'the minimum size');
    assert.deepEqual(await app.exec('return window.__presses'), []);

    // Maximised, the same spot belongs to the page.
    await invoke(app, 'plugin:window|toggle_maximize');
    await until(async () => (await invoke(app, 'plugin:window|is_maximized')).ok === true, 10000, 'maximised');
    await sleep(500);
    xdo('mousemove', 1022, 766);
    await sleep(300);
    xdo('click', 1);
    await until(async () => (await app.exec('return window.__presses')).length === 1, 10000, 'the press to reach the page');
    assert.equal((await invoke(app, 'plugin:window|is_maximized')).ok, true);
  });
});

test('the pointer shows a resize cursor at the edges and WebKit’s cursor everywhere else', async () => {
  const probe = spawn(dragSource, ['--cursor'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  readline.createInterface({ input: probe.stdout }).on('line', (l) => lines.push(l));
  const cursor = async () => {
    const n = lines.length;
    probe.stdin.write('\n');
    await until(() => lines.length > n, 5000, 'the cursor probe');
    return lines.at(-1);
  };
  try {
    await until(() => lines.includes('ready 0'), 10000, 'the cursor probe');
    await withWindow({ x: 100, y: 100, width: 600, height: 500 }, async (app) => {
      await app.exec(`
        const t = document.createElement('textarea');
        t.style.cssText = 'position:fixed;left:200px;top:200px;width:300px;height:150px;z-index:2147483647';
        document.body.appendChild(t);
        return true;`);
      // The cursor follows the pointer after a delay that grows with the machine's load:
      // each reading waits until the cursor is what the position is expected to show.
      const at = async (x, y, settled = () => true) => {
        const [sx, sy] = await onScreen(app, x, y);
        xdo('mousemove', sx - 1, sy);
        await sleep(150);
        xdo('mousemove', sx, sy);
        let seen;
        await until(async () => settled((seen = await cursor())), 15000, `the cursor at ${x},${y}`).catch(() => {});
        return seen;
      };
      const differs = (...others) => (c) => !others.includes(c);
      const is = (want) => (c) => c === want;
      // Off every edge and field the first reading counts once it holds for a second.
      let last;
      let since = 0;
      const steady = (c) => {
        if (c !== last) [last, since] = [c, Date.now()];
        return Date.now() - since > 1000;
      };
      const plain = await at(100, 100, steady);
      const text = await at(300, 250, differs(plain));
      const corner = await at(598, 498, differs(plain, text));
      const bottom = await at(300, 498, differs(plain, text, corner));
      const left = await at(1, 250, differs(plain, text, corner, bottom));
      const seen = { plain, text, corner, bottom, left };
      assert.equal(new Set(Object.values(seen)).size, 5, JSON.stringify(seen));
      // Away from the edge WebKit's cursor is back, also where the page's did not change,
      // and follows the page again.
      assert.equal(await at(100, 250, is(plain)), plain);
      assert.equal(await at(300, 250, is(text)), text);
      assert.equal(await at(300, 497, is(bottom)), bottom);
      assert.equal(await at(300, 250, is(text)), text);
    });
  } finally {
    probe.stdin.end();
  }
});

/** The drag source program offering `args`; resolves once its window is shown and placed. */
async function startSource(args) {
  const proc = spawn(dragSource, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  readline.createInterface({ input: proc.stdout }).on('line', (l) => lines.push(l));
  const ready = await until(() => lines.find((l) => l.startsWith('ready ')), 10000, 'the drag source');
  const id = ready.split(' ')[1];
  xdo('windowmove', id, 10, 10);
  await until(async () => {
    const g = await xdoOk('getwindowgeometry', id);
    const m = g?.match(/Position: (\d+),(\d+)/);
    return m && Number(m[1]) < 40 && Number(m[2]) < 80;
  }, 10000, 'the drag source in place');
  const g = xdo('getwindowgeometry', id).match(/Position: (\d+),(\d+)/);
  return {
    lines,
    grip: [Number(g[1]) + 60, Number(g[2]) + 50],
    stop: () => proc.stdin.end(),
  };
}

// A text area and a record of the drag-drop events and of the page's own drag events.
const dropPage = `
  const done = arguments[arguments.length - 1];
  const t = document.createElement('textarea');
  t.id = 'field';
  t.style.cssText = 'position:fixed;left:150px;top:150px;width:300px;height:150px;z-index:2147483647';
  document.body.appendChild(t);
  window.__drops = [];
  window.__domDrags = [];
  for (const name of ['dragenter', 'drop']) window.addEventListener(name, (e) => window.__domDrags.push(name), true);
  window.__VARNOSIL_IPC__.listen('webview:drag-drop', (e) => window.__drops.push(e.payload)).then(() => done(true));
`;

const dropState = `return {
  drops: window.__drops,
  domDrags: window.__domDrags,
  href: location.href,
  field: document.getElementById('field').value,
}`;

async function withDrop(sourceArgs, fn) {
  const dir = tempDir();
  await withWindow({ x: 300, y: 120, width: 600, height: 500 }, async (app) => {
    const source = await startSource(typeof sourceArgs === 'function' ? sourceArgs(dir) : sourceArgs);
    try {
      assert.equal(await app.execAsync(dropPage), true);
      const href = await app.exec('return location.href');
      await fn(app, source, href);
    } finally {
      source.stop();
    }
  });
}

test('files dragged onto the view arrive as enter, over and drop with their absolute paths; WebKit never sees them', async () => {
  let files;
  await withDrop(
    (dir) => {
      files = [path.join(dir, 'notes.txt'), path.join(dir, 'with blanks é ü 日本.md')];
      for (const f of files) writeFileSync(f, 'x');
      return ['--files', ...files];
    },
    async (app, source, href) => {
      const target = await onScreen(app, 300, 220);  // over the text area
      await dragPointer(source.grip, target);
      await until(() => source.lines.includes('drag-end'), 10000, 'the drag to end');
      const s = await until(async () => {
        const st = await app.exec(dropState);
        return st.drops.some((d) => d.type === 'drop') && st;
      }, 10000, 'the drop event');
      await sleep(500);
      const { drops, domDrags, href: after, field } = await app.exec(dropState);
      const types = drops.map((d) => d.type);
      assert.equal(types[0], 'enter', JSON.stringify(types));
      assert.equal(types.at(-1), 'drop', JSON.stringify(types));
      assert.ok(types.slice(1, -1).every((t) => t === 'over'), JSON.stringify(types));
      assert.deepEqual(drops[0].paths, files);
      assert.deepEqual(drops.at(-1).paths, files);
      assert.deepEqual(drops.at(-1).position, { x: 300, y: 220 });
      // Over is only sent when the position changes.
      const overs = drops.filter((d) => d.type === 'over').map((d) => `${d.position.x},${d.position.y}`);
      assert.equal(new Set(overs).size, overs.length, JSON.stringify(overs));
      assert.deepEqual({ after, field, domDrags }, { after: href, field: '', domDrags: [] }, JSON.stringify(s));
    },
  );
});

test('files dragged across the view and released elsewhere end with leave; non-file URIs are not paths', async () => {
  let file;
  await withDrop(
    (dir) => {
      file = path.join(dir, 'kept.txt');
      writeFileSync(file, 'x');
      return ['--uris', 'https://example.com/page', pathToFileURL(file).href];
    },
    async (app, source) => {
      const inside = await onScreen(app, 300, 220);
      xdo('mousemove', ...source.grip);
      await sleep(300);
      xdo('mousedown', 1);
      try {
        await sleep(300);
        await glide(source.grip, inside);
        await until(async () => (await app.exec('return window.__drops')).length > 0, 10000, 'enter');
        // Out again, over the empty screen below the source, and let go.
        await glide(inside, [source.grip[0], 600]);
        await sleep(400);
      } finally {
        xdo('mouseup', 1);
      }
      await until(() => source.lines.includes('drag-end'), 10000, 'the drag to end');
      // The view hears the end after the source does: wait for its last event.
      await until(async () => ['leave', 'drop'].includes((await app.exec(dropState)).drops.at(-1)?.type), 10000, 'the end of the drag in the view');
      await sleep(1000);
      const { drops, domDrags } = await app.exec(dropState);
      const types = drops.map((d) => d.type);
      assert.equal(types[0], 'enter', JSON.stringify(types));
      assert.deepEqual(drops[0].paths, [file]);
      assert.equal(types.at(-1), 'leave', JSON.stringify(types));
      assert.equal(types.filter((t) => t === 'leave' || t === 'drop' || t === 'enter').length, 2, JSON.stringify(types));
      assert.deepEqual(domDrags, []);
    },
  );
});

// A drag without files (text, or only web addresses) stays the page's own.
for (const [what, args, inserted] of [
  ['text', ['--text', 'dragged words ü'], 'dragged words ü'],
  ['a web address', ['--uris', 'https://example.com/page'], 'https://example.com/page'],
]) {
  test(`${what} dragged into a text field is inserted by the page, without drag-drop events`, async () => {
    await withDrop(args, async (app, source, href) => {
      await dragPointer(source.grip, await onScreen(app, 300, 220));
      await until(() => source.lines.includes('drag-end'), 10000, 'the drag to end');
      const st = await until(async () => {
        const s = await app.exec(dropState);
        return s.field !== '' && s;
      }, 10000, 'the text in the field');
      assert.deepEqual({ ...st, domDrags: [...new Set(st.domDrags)] }, {
        drops: [],
        domDrags: ['dragenter', 'drop'],
        href,
        field: inserted,
      });
    });
  });
}
