// The screenshot gallery as a test: every shot of the default set passes its page checks.
// It runs on a screen of its own, large enough for a 1280 x 800 window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { root } from './support.mjs';

test('the demo conversation in every style and language: no cut text, sideways scroll, stray control, tofu or odd icon', () => {
  const run = spawnSync(
    'xvfb-run',
    ['-a', '-s', '-screen 0 1600x1000x24', 'node', path.join(root, 'tests/e2e/gallery.mjs')],
    { encoding: 'utf8', timeout: 40 * 60 * 1000, env: { ...process.env, DISPLAY: '' } },
  );
  assert.equal(run.status, 0, `${run.stdout}\n${run.stderr}`);
});
