import { describe, expect, it, vi } from 'vitest';
import { buildCommands, filterCommands, GROUP_ORDER, moveHighlight, type CommandHandlers } from '../src/CommandPalette';

function handlers(flags: Partial<Pick<CommandHandlers, 'busy' | 'canCloseTab' | 'hasMessages'>> = {}): CommandHandlers {
  return {
    newChat: vi.fn(),
    clearChat: vi.fn(),
    focusComposer: vi.fn(),
    openSettings: vi.fn(),
    about: vi.fn(),
    abort: vi.fn(),
    copyLast: vi.fn(),
    conversationCopy: vi.fn(),
    exportMarkdown: vi.fn(),
    pickWorkspace: vi.fn(),
    newTab: vi.fn(),
    closeTab: vi.fn(),
    busy: false,
    canCloseTab: false,
    hasMessages: false,
    ...flags,
  };
}

const ids = (h: CommandHandlers) => buildCommands(h).map((c) => c.id);

describe('buildCommands', () => {
  it('lists only the always-present rows for an idle, empty, single tab', () => {
    expect(ids(handlers())).toEqual(['new-chat', 'new-tab', 'focus-composer', 'pick-workspace', 'settings', 'about']);
    expect(buildCommands(handlers()).some((c) => c.group === 'action')).toBe(false);
  });

  it.each([
    [{ canCloseTab: true }, ['close-tab']],
    [{ busy: true }, ['abort']],
    [{ hasMessages: true }, ['copy-last', 'copy-conv', 'export-md', 'clear-chat']],
  ] as const)('flags %j add %j', (flags, added) => {
    const base = ids(handlers());
    const got = ids(handlers(flags));
    expect(got.filter((id) => !base.includes(id))).toEqual(added);
  });

  it('keeps the full list in its order, with groups never going backwards', () => {
    const all = buildCommands(handlers({ busy: true, canCloseTab: true, hasMessages: true }));
    expect(all.map((c) => c.id)).toEqual([
      'new-chat', 'new-tab', 'close-tab', 'focus-composer', 'abort', 'copy-last', 'copy-conv', 'export-md',
      'clear-chat', 'pick-workspace', 'settings', 'about',
    ]);
    const order = all.map((c) => GROUP_ORDER.indexOf(c.group));
    expect(order).toEqual([...order].sort((a, b) => a - b));
    expect(GROUP_ORDER).toEqual(['nav', 'action', 'workspace', 'settings']);
    expect(new Set(all.map((c) => c.id)).size).toBe(all.length);
  });

  it('gives English labels, hints and shortcuts', () => {
    const byId = new Map(buildCommands(handlers({ busy: true, canCloseTab: true, hasMessages: true })).map((c) => [c.id, c]));
    expect(byId.get('new-chat')).toMatchObject({ label: 'New chat', shortcut: ['mod', 'N'], group: 'nav' });
    expect(byId.get('close-tab')).toMatchObject({ label: 'Close tab', shortcut: ['mod', 'W'] });
    expect(byId.get('abort')).toMatchObject({ label: 'Stop current turn', shortcut: ['esc'], group: 'action' });
    expect(byId.get('focus-composer')?.hint).toBeUndefined();
    expect(byId.get('about')).toMatchObject({ label: 'About Varnosil', group: 'settings' });
    expect(byId.get('about')?.hint).toBeUndefined();
    expect(byId.get('pick-workspace')).toMatchObject({ label: 'Switch workspace…', group: 'workspace' });
    expect(byId.get('export-md')?.shortcut).toBeUndefined();
  });

  it('wires each row to its handler', () => {
    const h = handlers({ busy: true, canCloseTab: true, hasMessages: true });
    const expected: Record<string, keyof CommandHandlers> = {
      'new-chat': 'newChat', 'new-tab': 'newTab', 'close-tab': 'closeTab', 'focus-composer': 'focusComposer',
      abort: 'abort', 'copy-last': 'copyLast', 'copy-conv': 'conversationCopy', 'export-md': 'exportMarkdown',
      'clear-chat': 'clearChat', 'pick-workspace': 'pickWorkspace', settings: 'openSettings', about: 'about',
    };
    for (const cmd of buildCommands(h)) {
      cmd.run();
      expect(h[expected[cmd.id]]).toHaveBeenCalledTimes(1);
    }
  });
});

describe('filterCommands', () => {
  const all = buildCommands(handlers({ canCloseTab: true, hasMessages: true }));
  const labels = (q: string) => filterCommands(all, q).map((c) => c.label);

  it.each([
    ['tab', ['New tab', 'Close tab']],
    ['markdown', ['Copy conversation as Markdown', 'Export conversation as Markdown']],
    ['  SETTINGS ', ['Settings']],
    ['fresh', ['New chat']],
    ['subprocess', ['Clear screen']],
    ['zzz', []],
  ])('query %j lists %j', (q, expected) => {
    expect(labels(q)).toEqual(expected);
  });

  it('lists every row for an empty or blank query', () => {
    expect(filterCommands(all, '   ')).toEqual(all);
  });

  it('does not match across the label and hint without the blank', () => {
    // "New tab" + "Open another…" would read "tabopen" if joined without a blank.
    expect(labels('tabopen')).toEqual([]);
    expect(labels('tab open')).toEqual(['New tab']);
  });
});

describe('moveHighlight', () => {
  it.each([
    [0, 3, -1, 0],
    [0, 3, 1, 1],
    [2, 3, 1, 2],
    [2, 3, -1, 1],
    [0, 0, 1, 0],
    [0, 0, -1, 0],
  ] as const)('from %i of %i rows by %i gives %i', (from, count, step, to) => {
    expect(moveHighlight(from, count, step)).toBe(to);
  });
});
