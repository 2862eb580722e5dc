import { describe, expect, it } from 'vitest';
import type { ExternalSessionApp, SessionInfo } from '../src/protocol/types';
import {
  anchorAbove,
  anchorBelow,
  capRenameText,
  filterSessions,
  lastPathComponent,
  pickerPaths,
  pickerAnchor,
  placePopover,
  prettyName,
  reconcileImportSelection,
  relative,
  renameCommitTitle,
  toggleImportSource,
  workspaceLabel,
} from '../src/ui/sidebar-logic';

const session = (name: string, summary?: string): SessionInfo => ({
  name,
  messageCount: 3,
  mtime: '2026-01-01T00:00:00Z',
  ...(summary !== undefined ? { summary } : {}),
});

describe('prettyName', () => {
  it.each([
    ['desktop-202605061530', undefined, 'Session 05-06 15:30'],
    ['desktop-202605061530-1', undefined, 'Session 05-06 15:30'],
    ['desktop-202605061530-2', undefined, 'Session 05-06 15:30 · #2'],
    ['desktop-202605061530-12', undefined, 'Session 05-06 15:30 · #12'],
    ['desktop-my_old-notes', undefined, 'my old notes'],
    ['a--b__c-_-d', undefined, 'a b c d'],
    ['desktop-20260506153', undefined, '20260506153'],
    ['desktop-202605061530-x', undefined, '202605061530 x'],
    ['mydesktop-notes', undefined, 'mydesktop notes'],
    ['desktop-202605061530', '  Fix the parser  ', 'Fix the parser'],
    ['desktop-my_old-notes', '   ', 'my old notes'],
  ])('%s with summary %j reads %j', (name, summary, want) => {
    expect(prettyName(session(name, summary))).toBe(want);
  });
});

describe('relative', () => {
  const now = Date.parse('2026-03-20T12:00:00Z');
  const ago = (ms: number) => new Date(now - ms).toISOString();
  const S = 1000;
  const M = 60 * S;
  const H = 60 * M;
  const D = 24 * H;
  it.each([
    [ago(0), 'just now'],
    [ago(59 * S), 'just now'],
    [ago(-5 * M), 'just now'],
    [ago(60 * S), '1m ago'],
    [ago(59 * M + 59 * S), '59m ago'],
    [ago(90 * M), '1h ago'],
    [ago(23 * H + 59 * M), '23h ago'],
    [ago(24 * H), '1d ago'],
    [ago(6 * D + 23 * H), '6d ago'],
    [ago(7 * D), '1w ago'],
    [ago(13 * D), '1w ago'],
    [ago(14 * D), '2w ago'],
    ['yesterday-ish', 'yesterday-ish'],
    ['', ''],
  ])('%s shows %j', (mtime, want) => {
    expect(relative(mtime, now)).toBe(want);
  });
});

describe('filterSessions', () => {
  const list = [
    session('desktop-202605061530'),
    session('desktop-alpha_notes', 'Refactor Parser'),
    session('nospace'),
    session('with space-name'),
  ];
  const names = (q: string) => filterSessions(list, q).map((s) => s.name);

  it.each([
    ['', list.map((s) => s.name)],
    ['PARSER', ['desktop-alpha_notes']],
    ['alpha', ['desktop-alpha_notes']],
    ['session 05', ['desktop-202605061530']],
    [' ', ['desktop-202605061530', 'desktop-alpha_notes', 'with space-name']],
    [' parser', ['desktop-alpha_notes']],
    ['zzz', []],
  ])('query %j keeps %j in list order', (q, want) => {
    expect(names(q)).toEqual(want);
  });
});

describe('rename', () => {
  it('caps the field text at 200 characters, counting astral characters once', () => {
    expect(capRenameText('x'.repeat(250))).toHaveLength(200);
    const emoji = '😀'.repeat(201);
    expect(Array.from(capRenameText(emoji))).toHaveLength(200);
    expect(capRenameText('short')).toBe('short');
  });

  it.each([
    ['Same', 'Same', null],
    ['  Same  ', ' Same', null],
    ['', undefined, null],
    ['   ', undefined, null],
    ['', 'Old', ''],
    ['  New title ', 'Old', 'New title'],
    ['New', undefined, 'New'],
  ])('field %j over summary %j sends %j', (field, summary, want) => {
    expect(renameCommitTitle(field, summary)).toBe(want);
  });

  it('cuts a long commit to its first 200 characters after trimming', () => {
    const title = renameCommitTitle(`   ${'a'.repeat(250)}`, 'Old');
    expect(title).toBe('a'.repeat(200));
  });
});

describe('paths', () => {
  it.each([
    [undefined, 'No workspace'],
    ['', 'No workspace'],
    ['/home/dev/project', 'project'],
    ['C:\\work\\app', 'app'],
    ['/home/dev/project/', '/home/dev/project/'],
    ['/', '/'],
  ])('workspace button for %j reads %j', (dir, want) => {
    expect(workspaceLabel(dir)).toBe(want);
  });

  it.each([
    ['/home/dev/project', 'project'],
    ['/home/dev/project/', 'project'],
    ['C:\\work\\app\\', 'app'],
    ['/', '/'],
  ])('picker row for %j reads %j', (path, want) => {
    expect(lastPathComponent(path)).toBe(want);
  });
});

describe('placePopover', () => {
  const viewport = { width: 800, height: 600 };
  const size = { width: 200, height: 100 };
  it.each([
    [{ left: 100, top: 100 }, { left: 100, top: 100 }],
    [{ left: 592, top: 492 }, { left: 592, top: 492 }],
    [{ left: 790, top: 100 }, { left: 592, top: 100 }],
    [{ left: 100, top: 590 }, { left: 100, top: 492 }],
    [{ left: 795, top: 595 }, { left: 592, top: 492 }],
    // Held by its bottom edge: above the anchor, kept inside on every side.
    [{ left: 100, bottom: 40 }, { left: 100, top: 460 }],
    [{ left: 700, bottom: 40 }, { left: 592, top: 460 }],
    [{ left: 100, bottom: 560 }, { left: 100, top: 8 }],
  ])('anchor %j lands at %j', (anchor, want) => {
    expect(placePopover(anchor, size, viewport)).toEqual(want);
  });

  it('never goes past the top-left margin when the popover is larger than the window', () => {
    expect(placePopover({ left: 50, top: 50 }, { width: 900, height: 700 }, viewport)).toEqual({ left: 8, top: 8 });
  });
});

describe('import selection', () => {
  const app = (source: 'claude' | 'codex', available: boolean): ExternalSessionApp => ({
    source,
    label: source,
    available,
    sessionCount: available ? 4 : 0,
  });

  it.each([
    ['first list selects every available source', [], [app('claude', true), app('codex', true)], ['claude', 'codex']],
    ['a still-available selection is kept', ['codex'], [app('claude', true), app('codex', true)], ['codex']],
    ['a lost selection falls back to all available', ['codex'], [app('claude', true), app('codex', false)], ['claude']],
    ['nothing available selects nothing', ['claude'], [app('claude', false), app('codex', false)], []],
    ['an empty list selects nothing', ['claude'], [], []],
  ] as const)('%s', (_, prev, sources, want) => {
    expect(reconcileImportSelection(prev, sources)).toEqual(want);
  });

  it('toggles a source and keeps selection order', () => {
    expect(toggleImportSource([], 'codex')).toEqual(['codex']);
    expect(toggleImportSource(['codex'], 'claude')).toEqual(['codex', 'claude']);
    expect(toggleImportSource(['codex', 'claude'], 'codex')).toEqual(['claude']);
  });
});

describe('workspace picker rules', () => {
  it.each([
    [['/a/one', '/b/two'], '/a/one', '', ['/a/one', '/b/two']],
    [[], '/cur/dir', '', ['/cur/dir']],
    [[], undefined, '', []],
    [['/a/One', '/b/two', '/c/ONEMORE'], undefined, ' one ', ['/a/One', '/c/ONEMORE']],
    [['/a/one'], undefined, '   ', ['/a/one']],
    [['/a/one'], undefined, 'nothing', []],
    [[], '/cur/dir', 'zzz', []],
  ])('recent %j, current %j, query %j lists %j', (recent, current, query, want) => {
    expect(pickerPaths(recent, current, query)).toEqual(want);
  });

  it.each([
    [undefined, { left: 240, top: 56 }],
    [{ left: 12, top: 90 }, { left: 12, top: 90 }],
    [{ left: 30, bottom: 40 }, { left: 30, bottom: 40 }],
    [{ left: 30 }, { left: 30, top: 56 }],
  ])('anchor %j places the picker at %j', (anchor, want) => {
    expect(pickerAnchor(anchor)).toEqual(want);
  });

  it('anchors below an element and above a status segment with a 6px gap', () => {
    expect(anchorBelow({ left: 10, bottom: 74 })).toEqual({ top: 80, left: 10 });
    expect(anchorAbove({ left: 300, top: 570 }, 600)).toEqual({ bottom: 36, left: 300 });
  });
});
