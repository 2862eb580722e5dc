import { describe, expect, it } from 'vitest';
import { cycleTab } from '../src/App/App';
import { isReloadKey, platformTag } from '../src/entry';
import { responsiveStage, stageChange } from '../src/App/responsive';
import { coerceStartupFailure } from '../src/ui/startup-failure';
import { getThreadMaxWidth } from '../src/ui/thread-layout';

describe('coerceStartupFailure', () => {
  it.each([
    [new Error('spawn: No such file or directory (os error 2)'), ['  a  ', '', ' '], ['spawn: No such file or directory (os error 2)', 'a']],
    ['node not found in PATH\nInstall Node 22', [], ['node not found in PATH\nInstall Node 22']],
    ['', [], ['Unknown startup error']],
    [undefined, ['   '], ['Unknown startup error']],
    ['', ['warn'], ['warn']],
  ])('%s with %j', (error, stderr, details) => {
    expect(coerceStartupFailure(error, stderr).details).toEqual(details);
  });
});

describe('getThreadMaxWidth', () => {
  it.each([
    [1400, 0, 0, 1120],
    [1400, 260, 300, 760],
    [900, 260, 300, 580],
    [1000, 0, 0, 920],
  ])('viewport %i, side %i, ctx %i -> %i', (viewportWidth, visibleSide, visibleCtx, expected) => {
    expect(getThreadMaxWidth({ viewportWidth, visibleSide, visibleCtx })).toBe(expected);
  });
});

describe('responsive collapse', () => {
  it.each([
    [759, 'narrow'],
    [760, 'compact'],
    [1119, 'compact'],
    [1120, 'wide'],
  ] as const)('width %i is %s', (w, stage) => expect(responsiveStage(w)).toBe(stage));

  it.each([
    [null, 'wide', { left: 'release', right: 'release' }],
    [null, 'compact', { left: 'release', right: 'force' }],
    [null, 'narrow', { left: 'force', right: 'force' }],
    ['wide', 'compact', { left: 'release', right: 'force' }],
    ['narrow', 'compact', { left: 'release', right: 'keep' }],
    ['compact', 'wide', { left: 'release', right: 'release' }],
    ['compact', 'narrow', { left: 'force', right: 'force' }],
    ['compact', 'compact', null],
  ] as const)('%s -> %s', (from, to, ops) => expect(stageChange(from, to)).toEqual(ops));
});

describe('entry', () => {
  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15', 'macos'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36', 'windows'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)', 'default'],
  ])('platform of %s', (ua, tag) => expect(platformTag(ua)).toBe(tag));

  it.each([
    [{ key: 'F5', ctrlKey: false, metaKey: false }, true],
    [{ key: 'r', ctrlKey: true, metaKey: false }, true],
    [{ key: 'R', ctrlKey: false, metaKey: true }, true],
    [{ key: 'r', ctrlKey: false, metaKey: false }, false],
    [{ key: 't', ctrlKey: true, metaKey: false }, false],
  ])('reload key %j', (e, blocked) => expect(isReloadKey(e)).toBe(blocked));
});

describe('Mod+Tab order', () => {
  const tabs = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
  it.each([
    ['a', false, 'b'],
    ['c', false, 'a'],
    ['a', true, 'c'],
    ['', false, 'a'],
    ['', true, 'b'],
  ])('from %j (backward %s) to %s', (active, backward, next) => {
    expect(cycleTab(tabs, active, backward)).toBe(next);
  });
});
