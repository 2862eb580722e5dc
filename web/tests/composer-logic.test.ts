import { describe, expect, it, vi } from 'vitest';
import {
  checkPastedImageSize,
  readClipboardImage,
  EMPTY_HISTORY,
  buildSlashCommands,
  cssStringValue,
  decideKey,
  dirQuery,
  draftAfterMentionPick,
  draftAfterSlashPick,
  firstRealRow,
  draftWithMention,
  dropMentions,
  filterSlashCommands,
  guessImageExtension,
  matchTrigger,
  mentionForPath,
  mentionRows,
  navigateHistory,
  parentOfAtQuery,
  recordSend,
  replaceAtWord,
  stripTrailingWord,
  type HistoryState,
  type KeyContext,
  type SlashActions,
} from '../src/ui/composer-logic';
import { getComposerTextareaSizing, applyComposerTextareaAutosize } from '../src/ui/composer-sizing';
import { t } from '../src/i18n';

describe('text area sizing', () => {
  it.each([
    [1, 2, 'hidden'],
    [3, 2, 'auto'],
    [4, 2, 'auto'],
    [5, 5, 'hidden'],
    [15, 15, 'hidden'],
    [16, 15, 'auto'],
    [0, 2, 'hidden'],
    [4.2, 5, 'hidden'],
  ] as const)('%s content rows show %s rows, overflow %s', (contentRows, rows, overflow) => {
    expect(getComposerTextareaSizing({ contentRows, lineHeightPx: 20, verticalPaddingPx: 18 })).toEqual({
      heightPx: rows * 20 + 18,
      overflowY: overflow,
    });
  });

  it('measures the element, falling back to 20px when the line height is not a number', () => {
    const ta = document.createElement('textarea');
    document.body.append(ta);
    Object.defineProperty(ta, 'scrollHeight', { configurable: true, get: () => 6 * 20 + 18 });
    ta.style.lineHeight = 'normal';
    ta.style.paddingTop = '12px';
    ta.style.paddingBottom = '6px';
    applyComposerTextareaAutosize(ta);
    expect(ta.style.height).toBe(`${6 * 20 + 18}px`);
    expect(ta.style.overflowY).toBe('hidden');

    ta.style.lineHeight = '10px';
    applyComposerTextareaAutosize(ta);
    // 120px of content at 10px a line is 12 rows.
    expect(ta.style.height).toBe(`${12 * 10 + 18}px`);
    ta.remove();
  });

  it.each([
    [1, 2, 'hidden'],
    [4, 2, 'auto'],
    [5, 5, 'hidden'],
    [16, 15, 'auto'],
  ] as const)('reads %s lines of a fractional line height as whole rows (%s shown)', (lines, rows, overflow) => {
    // 14px at line height 1.55 is 21.7px; the engine rounds scrollHeight to whole pixels.
    const ta = document.createElement('textarea');
    document.body.append(ta);
    Object.defineProperty(ta, 'scrollHeight', { configurable: true, get: () => Math.round(lines * 21.7 + 18) });
    Object.assign(ta.style, { lineHeight: '21.7px', paddingTop: '12px', paddingBottom: '6px' });
    applyComposerTextareaAutosize(ta);
    expect(parseFloat(ta.style.height)).toBeCloseTo(rows * 21.7 + 18, 5);
    expect(ta.style.overflowY).toBe(overflow);
    ta.remove();
  });
});

describe('popup trigger', () => {
  it.each([
    ['hello /mo', { kind: 'slash', query: 'mo' }],
    ['hello /mo ', null],
    ['/', { kind: 'slash', query: '' }],
    ['a@b', null],
    ['a @b', { kind: 'at', query: 'b' }],
    ['@', { kind: 'at', query: '' }],
    ['line\n@src/ui', { kind: 'at', query: 'src/ui' }],
    ['see src/a', null],
    ['/model plan', null],
    ['', null],
  ])('%j', (text, expected) => {
    expect(matchTrigger(text)).toEqual(expected);
  });
});

const noop = () => {};
const actions: SlashActions = {
  help: noop,
  newSession: noop,
  clear: noop,
  abort: noop,
  copyLast: noop,
  openSettings: noop,
  setMode: noop,
  setEffort: noop,
  toggleTheme: noop,
  toggleCurrency: noop,
  toggleLang: noop,
  exportMd: noop,
  feedback: noop,
  compact: noop,
  retry: noop,
  btw: noop,
};

describe('slash rows', () => {
  const rows = buildSlashCommands(actions, [{ name: 'review-pr', desc: 'Review a PR' }], {
    t,
    newSessionKb: 'Ctrl+N',
  });

  it('are built in order with their descriptions and key caps, skills last and insert-only', () => {
    expect(rows.map((r) => r.cmd)).toEqual([
      '/help', '/new', '/clear', '/abort', '/copy', '/model', '/search-engine', '/skill', '/skills',
      '/model plan', '/model review', '/model auto', '/model yolo',
      '/plan', '/plan review', '/plan auto', '/plan yolo',
      '/effort low', '/effort medium', '/effort high', '/effort max',
      '/theme', '/currency', '/lang', '/export', '/feedback', '/compact', '/retry', '/btw', '/review-pr',
    ]);
    expect(rows.find((r) => r.cmd === '/new')?.kb).toBe('Ctrl+N');
    expect(rows.find((r) => r.cmd === '/abort')?.kb).toBe('esc');
    expect(rows.find((r) => r.cmd === '/model auto')?.desc).toBe('Set mode to auto');
    expect(rows.find((r) => r.cmd === '/effort max')?.desc).toBe('Set reasoning effort to max');
    expect(rows.at(-1)).toMatchObject({ desc: 'Review a PR', insertOnly: true });
    expect(rows.filter((r) => r.insertOnly)).toHaveLength(1);
  });

  it('run the action with its argument', () => {
    const seen: unknown[] = [];
    const built = buildSlashCommands(
      { ...actions, setMode: (m) => seen.push(m), openSettings: (p) => seen.push(p), setEffort: (e) => seen.push(e) },
      [],
      { t, newSessionKb: '' },
    );
    for (const cmd of ['/plan', '/plan yolo', '/skills', '/model', '/effort low']) built.find((r) => r.cmd === cmd)!.run();
    expect(seen).toEqual(['plan', 'yolo', 'skills', 'models', 'low']);
  });

  it('filter by case-insensitive substring, keeping order', () => {
    expect(filterSlashCommands(rows, 'mo').map((r) => r.cmd)).toEqual([
      '/model', '/model plan', '/model review', '/model auto', '/model yolo',
    ]);
    expect(filterSlashCommands(rows, 'PLAN').map((r) => r.cmd)).toEqual([
      '/model plan', '/plan', '/plan review', '/plan auto', '/plan yolo',
    ]);
    expect(filterSlashCommands(rows, '')).toHaveLength(rows.length);
    expect(filterSlashCommands(rows, 'zzz')).toEqual([]);
  });
});

describe('mention rows', () => {
  it.each([
    ['src', null],
    ['src/', ''],
    ['src/ui/', 'src/'],
    ['src/ui/co', 'src/'],
    ['src/co', ''],
    ['/x', null],
    ['src\\ui\\co', 'src/'],
    ['', null],
  ])('parent of %j is %j', (query, parent) => {
    expect(parentOfAtQuery(query)).toBe(parent);
  });

  const results = { nonce: 4, query: 'src/ui/co', results: ['src/ui/composer.tsx', 'src/ui/components/', 'a\\b\\'] };

  it('lead with the parent row, classify directories and ignore answers to other nonces', () => {
    expect(mentionRows({ query: 'src/ui/co', nonce: 4 }, results, 'workspace root')).toEqual([
      { name: '..', kind: 'dir', desc: '↑ src/' },
      { name: 'src/ui/composer.tsx', kind: 'file', desc: 'src/ui/composer.tsx' },
      { name: 'src/ui/components/', kind: 'dir', desc: 'src/ui/components/' },
      { name: 'a\\b\\', kind: 'dir', desc: 'a\\b\\' },
    ]);
    expect(mentionRows({ query: 'src/ui/co', nonce: 5 }, results, 'workspace root')).toEqual([
      { name: '..', kind: 'dir', desc: '↑ src/' },
    ]);
    expect(mentionRows({ query: 'src/co', nonce: 9 }, null, 'workspace root')).toEqual([
      { name: '..', kind: 'dir', desc: '↑ workspace root' },
    ]);
    expect(mentionRows({ query: 'co', nonce: 9 }, null, 'workspace root')).toEqual([]);
  });
});

describe('draft after picks and inserts', () => {
  it.each([
    ['fix @src/a', 'fix '],
    ['see src/a', 'see src'],
    ['hello /mo', 'hello '],
    ['plain', 'plain'],
    ['a @b/c@d', 'a '],
  ])('trailing word of %j removed gives %j', (draft, rest) => {
    expect(stripTrailingWord(draft)).toBe(rest);
  });

  it.each([
    ['hello /mo', '/model', false, true, 'hello'],
    ['/he', '/help', false, true, ''],
    ['please /rev', '/review-pr', true, true, 'please /review-pr '],
    ['/rev', '/review-pr', true, true, '/review-pr '],
    // A popup that a button opened leaves the user's words alone.
    ['see src/a', '/new', false, false, 'see src/a'],
    ['http://x/y ', '/review-pr', true, false, 'http://x/y /review-pr '],
  ])('slash pick in %j of %s (insert only %s, typed %s) gives %j', (draft, cmd, insertOnly, typed, out) => {
    expect(draftAfterSlashPick(draft, cmd, insertOnly, typed)).toBe(out);
  });

  it.each([
    ['fix @src/a', 'src/a.ts', true, 'fix @src/a.ts '],
    ['@sr', 'src/', true, '@src/ '],
    ['look  ', 'x.ts', true, 'look @x.ts '],
    ['see src/a', 'README.md', false, 'see src/a @README.md '],
    ['http://x/y', 'a.ts', false, 'http://x/y @a.ts '],
    ['', 'a.ts', false, '@a.ts '],
  ])('mention pick in %j of %s (typed %s) gives %j', (draft, name, typed, out) => {
    expect(draftAfterMentionPick(draft, name, typed)).toBe(out);
  });

  it('replaces only the "@" word when moving between folders', () => {
    expect(replaceAtWord('fix @src/ui/co', 'src/')).toBe('fix @src/');
    expect(replaceAtWord('fix @src/co', '')).toBe('fix @');
    expect(replaceAtWord('x /y @src/components', dirQuery('src/components/'))).toBe('x /y @src/components/');
    expect(dirQuery('lib//')).toBe('lib/');
    // From a popup a button opened, the folder becomes a new "@" word.
    expect(replaceAtWord('see src/a', 'src/', false)).toBe('see src/a @src/');
    expect(replaceAtWord('', 'src/', false)).toBe('@src/');
  });

  it.each([
    [[{ name: '..', kind: 'dir' as const }, { name: 'a/', kind: 'dir' as const }], 1],
    [[{ name: '..', kind: 'dir' as const }], 0],
    [[{ name: 'a.ts', kind: 'file' as const }], 0],
    [[], 0],
  ])('a fresh list %j highlights row %i', (rows, idx) => expect(firstRealRow(rows)).toBe(idx));

  it.each([
    ['/w/app/src/a.ts', '/w/app', 'src/a.ts'],
    ['/w/app2/a.ts', '/w/app', '/w/app2/a.ts'],
    ['/w/app/src/a.ts', '/w/app/', 'src/a.ts'],
    ['C:\\w\\app\\a.png', 'C:\\w\\app', 'a.png'],
    ['/tmp/paste.png', null, '/tmp/paste.png'],
    ['/tmp/paste.png', '', '/tmp/paste.png'],
  ])('inserted file %s in workspace %j is mentioned as %s', (path, ws, mention) => {
    expect(mentionForPath(path, ws)).toBe(mention);
  });

  it.each([
    ['', 'a.ts', '@a.ts '],
    ['fix  \n', 'a.ts', 'fix @a.ts '],
  ])('inserting into %j gives %j', (draft, m, out) => {
    expect(draftWithMention(draft, m)).toBe(out);
  });
});

describe('dropped files', () => {
  it.each([
    ['fix ', ['/w/app/a', '/w/app/b'], '/w/app', 'fix @a @b ', ['a', 'b']],
    ['', ['/w/app'], '/w/app', '@. ', ['.']],
    ['  ', ['/w/app2/x'], '/w/app', '@/w/app2/x ', ['/w/app2/x']],
    ['x', ['C:\\w\\app\\src\\m.ts'], 'C:\\w\\app\\', 'x @src/m.ts ', ['src/m.ts']],
    ['x', ['/w/app/a'], null, 'x @/w/app/a ', ['/w/app/a']],
  ])('draft %j with %j in %j becomes %j', (draft, paths, ws, out, mentions) => {
    expect(dropMentions(draft, paths, ws)).toEqual({ draft: out, mentions });
  });

  it('leaves the draft alone when nothing was dropped', () => {
    expect(dropMentions('keep ', [], '/w')).toEqual({ draft: 'keep ', mentions: [] });
  });

  it('quotes the overlay label as a stylesheet string', () => {
    expect(cssStringValue('Drop to attach as @-mention')).toBe('"Drop to attach as @-mention"');
    expect(cssStringValue('say "hi" \\')).toBe('"say \\"hi\\" \\\\"');
  });
});

describe('small formats', () => {
  it.each([
    ['image/jpeg', 'jpg'],
    ['IMAGE/PNG', 'png'],
    ['image/svg+xml', 'svg'],
    ['image/webp', 'webp'],
    ['image/gif', 'gif'],
    ['image/x-icon', 'xicon'],
    ['image/', 'png'],
    ['image', 'png'],
    ['image/heic', 'heic'],
  ])('%s saves as %s', (mime, ext) => {
    expect(guessImageExtension(mime)).toBe(ext);
  });
});

describe('history', () => {
  const withEntries = (...entries: string[]): HistoryState => entries.reduce(recordSend, EMPTY_HISTORY);

  it('keeps duplicates and drops the oldest after 100', () => {
    expect(withEntries('a', 'a').entries).toEqual(['a', 'a']);
    const full = withEntries(...Array.from({ length: 101 }, (_, i) => `m${i}`));
    expect(full.entries).toHaveLength(100);
    expect(full.entries[0]).toBe('m1');
    expect(full.entries[99]).toBe('m100');
  });

  it('walks back newest first, stops at the oldest, and restores the saved draft', () => {
    let h = withEntries('one', 'two');
    const steps: Array<string | null> = [];
    const go = (dir: 'back' | 'forward', draft: string) => {
      const r = navigateHistory(h, dir, draft);
      h = r.history;
      steps.push(r.draft);
    };
    go('back', 'typing');
    go('back', 'two edited');
    go('back', 'one');
    go('forward', 'one');
    go('forward', 'two');
    go('forward', 'typing');
    expect(steps).toEqual(['two', 'one', null, 'two', 'typing', null]);
    expect(h.browseIdx).toBe(-1);
    expect(navigateHistory(EMPTY_HISTORY, 'back', 'x').draft).toBeNull();
  });

  it('ends browsing on a send', () => {
    let h = withEntries('one');
    h = navigateHistory(h, 'back', '').history;
    h = recordSend(h, 'three');
    expect(h.browseIdx).toBe(-1);
    expect(navigateHistory(h, 'back', 'x').draft).toBe('three');
  });
});

describe('key decisions', () => {
  const base: KeyContext = {
    key: 'Enter',
    shiftKey: false,
    popup: null,
    rowCount: 0,
    activeIdx: 0,
    activeRow: null,
    selectionStart: 0,
    draft: 'hello',
    composing: false,
    compositionEndAt: 0,
    now: 1_000_000,
    busy: false,
    disabled: false,
  };
  const dir = { name: 'src/components/', kind: 'dir' as const };
  const parent = { name: '..', kind: 'dir' as const };
  const file = { name: 'a.ts', kind: 'file' as const };

  it.each<[string, Partial<KeyContext>, ReturnType<typeof decideKey>]>([
    ['Enter sends the trimmed draft', { draft: '  hi  ', selectionStart: 6 }, { kind: 'send', text: 'hi' }],
    ['Enter on a blank draft does nothing', { draft: '   ' }, { kind: 'swallow' }],
    ['Enter while disabled sends nothing', { disabled: true }, { kind: 'swallow' }],
    ['Enter while busy queues', { busy: true, draft: ' next ' }, { kind: 'queue', text: 'next' }],
    ['Enter while busy on blank does nothing', { busy: true, draft: ' ' }, { kind: 'swallow' }],
    ['Shift+Enter inserts a line break', { shiftKey: true }, { kind: 'ignore' }],
    ['Enter while composing is left alone', { composing: true }, { kind: 'ignore' }],
    ['Enter 49 ms after composing is left alone', { compositionEndAt: 1_000_000 - 49 }, { kind: 'ignore' }],
    ['Enter 50 ms after composing sends', { compositionEndAt: 1_000_000 - 50 }, { kind: 'send', text: 'hello' }],
    ['Escape with no popup is ordinary', { key: 'Escape', busy: true }, { kind: 'ignore' }],
    ['Up at position 0 goes back', { key: 'ArrowUp' }, { kind: 'historyBack' }],
    ['Up elsewhere moves the caret', { key: 'ArrowUp', selectionStart: 2 }, { kind: 'ignore' }],
    ['Down at the end goes forward', { key: 'ArrowDown', selectionStart: 5 }, { kind: 'historyForward' }],
    ['Down before the end moves the caret', { key: 'ArrowDown', selectionStart: 4 }, { kind: 'ignore' }],
    ['Up on a recalled entry goes back from its end', { key: 'ArrowUp', selectionStart: 5, recalled: true }, { kind: 'historyBack' }],
    ['Down on a recalled entry goes forward from its start', { key: 'ArrowDown', recalled: true }, { kind: 'historyForward' }],
    ['Up on a recalled entry below its first line moves the caret', { key: 'ArrowUp', draft: 'a\nb', selectionStart: 3, recalled: true }, { kind: 'ignore' }],
    ['Down on a recalled entry above its last line moves the caret', { key: 'ArrowDown', draft: 'a\nb', selectionStart: 1, recalled: true }, { kind: 'ignore' }],
    ['Up on an edited draft away from the start moves the caret', { key: 'ArrowUp', selectionStart: 5, recalled: false }, { kind: 'ignore' }],
    ['popup: Enter with no rows closes and keeps the line break', { popup: 'slash' }, { kind: 'closeKeepDefault' }],
    ['popup: Shift+Enter with rows picks', { popup: 'slash', rowCount: 3, activeIdx: 1, shiftKey: true }, { kind: 'pick', idx: 1 }],
    ['popup: Down on the last row wraps', { popup: 'slash', key: 'ArrowDown', rowCount: 3, activeIdx: 2 }, { kind: 'move', idx: 0 }],
    ['popup: Up on the first row wraps', { popup: 'at', key: 'ArrowUp', rowCount: 3 }, { kind: 'move', idx: 2 }],
    ['popup: Down with no rows stays', { popup: 'at', key: 'ArrowDown' }, { kind: 'move', idx: 0 }],
    ['popup: Escape closes', { popup: 'at', key: 'Escape' }, { kind: 'close' }],
    ['popup: Tab on a directory enters it', { popup: 'at', key: 'Tab', rowCount: 2, activeRow: dir }, { kind: 'tabDir', name: 'src/components/' }],
    ['popup: Tab on ".." goes up', { popup: 'at', key: 'Tab', rowCount: 2, activeRow: parent }, { kind: 'tabParent' }],
    ['popup: Tab on a file is ordinary', { popup: 'at', key: 'Tab', rowCount: 2, activeRow: file }, { kind: 'ignore' }],
    ['popup: Tab in the slash popup is ordinary', { popup: 'slash', key: 'Tab', rowCount: 2 }, { kind: 'ignore' }],
    ['popup: Up at position 0 moves the highlight, not the history', { popup: 'slash', key: 'ArrowUp', rowCount: 2 }, { kind: 'move', idx: 1 }],
  ])('%s', (_name, over, expected) => {
    expect(decideKey({ ...base, ...over })).toEqual(expected);
  });
});

describe('pasted images', () => {
  it.each([
    [50 * 1024 * 1024, null],
    [60 * 1024 * 1024, 'image too large: 60.0 MiB, at most 50.0 MiB'],
  ])('an image of %i bytes: %j', async (size, message) => {
    const check = checkPastedImageSize(size);
    if (message === null) await expect(check).resolves.toBeUndefined();
    else await expect(check).rejects.toThrow(message);
  });

  const item = (types: string[]) => ({ types, getType: async (t: string) => new Blob(['x'], { type: t }) });
  it.each([
    ['no clipboard', undefined, null],
    ['a refused read', { read: () => Promise.reject(new Error('denied')) }, null],
    ['text only', { read: async () => [item(['text/plain'])] }, null],
    ['text beside an image', { read: async () => [item(['text/plain']), item(['text/html', 'image/png'])] }, 'image/png'],
  ])('the clipboard image with %s', async (_name, clipboard, type) => {
    const image = await readClipboardImage(clipboard as unknown as Clipboard | undefined);
    expect(image?.type ?? null).toBe(type);
    expect(image && [image.size, image.bytes instanceof Blob]).toEqual(type && [1, true]);
  });

  it('reads through the native reader when given, bounded, and passes its failure on', async () => {
    const read = vi.fn();
    const image = { type: 'image/png', size: 1, bytes: new Uint8Array([1]) };
    await expect(readClipboardImage({ read }, async (limit) => (limit === 50 * 1024 * 1024 ? image : null))).resolves.toBe(image);
    await expect(readClipboardImage({ read }, () => Promise.reject('invocation refused'))).rejects.toBe('invocation refused');
    expect(read).not.toHaveBeenCalled();
  });
});
