import { describe, expect, it } from 'vitest';
import {
  btwClientId,
  countFileStats,
  extractToolFiles,
  fallbackSkillDesc,
  loadedClientId,
  mergeSessionFiles,
  nextErrorId,
  nextMessageTurn,
  promptClientId,
  remoteClientId,
  sanitizeSettingsPatch,
  skillClientId,
  warningId,
  type AssistantSegment,
  type ChatMessage,
  type SessionFile,
} from '../src/App/state';
import { reply, tool, user } from './state-fixtures';

describe('nextMessageTurn', () => {
  it.each<[string, ChatMessage[], number]>([
    ['empty transcript', [], 1],
    ['largest user turn', [user('a', 7), reply(2)], 8],
    ['largest assistant turn', [user('a', 1), reply(7)], 8],
    [
      'status, warning and error entries do not count',
      [
        { kind: 'status', text: 's' },
        { kind: 'warning', id: 'w-1', text: 'w', severity: 'high' },
        { kind: 'error', id: 'e', message: 'm' },
      ],
      1,
    ],
  ])('%s', (_, messages, turn) => {
    expect(nextMessageTurn(messages)).toBe(turn);
  });
});

describe('sanitizeSettingsPatch', () => {
  it.each([
    ['a search key never reaches the state', { tavilyApiKey: 'tv-secret' }, {}],
    ['a cleared key too', { braveApiKey: null }, {}],
    ['a null endpoint clears the local endpoint', { webSearchEndpoint: null }, { webSearchEndpoint: undefined }],
    ['an endpoint text is kept', { webSearchEndpoint: 'http://s' }, { webSearchEndpoint: 'http://s' }],
    ['a null budget stays null', { budgetUsd: null }, { budgetUsd: null }],
    ['other fields are copied', { subagentModels: { x: 'pro' } }, { subagentModels: { x: 'pro' } }],
  ] as const)('%s', (_, patch, fields) => {
    const out = sanitizeSettingsPatch(patch);
    expect(out).toStrictEqual(fields);
  });
});

describe('extractToolFiles', () => {
  it.each<[string, string, unknown, SessionFile[]]>([
    ['read_file', 'read_file', { path: 'a.ts' }, [{ path: 'a.ts', status: 'c' }]],
    ['edit_file', 'edit_file', { path: 'a.ts' }, [{ path: 'a.ts', status: 'm' }]],
    ['write_file', 'write_file', { path: './a.ts', content: '' }, [{ path: './a.ts', status: 'm' }]],
    [
      'multi_edit lists each path once, in first appearance',
      'multi_edit',
      { edits: [{ path: 'x' }, { path: 'y' }, { path: 'x' }, null, { path: 3 }] },
      [
        { path: 'x', status: 'm' },
        { path: 'y', status: 'm' },
      ],
    ],
    ['multi_edit without a list', 'multi_edit', { edits: 'x' }, []],
    ['a path that is not text', 'read_file', { path: 1 }, []],
    ['another tool', 'run_command', { path: 'a' }, []],
    ['arguments that are not JSON', 'read_file', '{"path": "a', []],
    ['JSON that is not an object', 'read_file', 'null', []],
  ])('%s', (_, name, args, files) => {
    expect(extractToolFiles(name, typeof args === 'string' ? args : JSON.stringify(args))).toEqual(files);
  });
});

describe('mergeSessionFiles', () => {
  const a_c: SessionFile = { path: 'a.ts', status: 'c' };
  const a_m: SessionFile = { path: 'a.ts', status: 'm' };
  const b_c: SessionFile = { path: 'b.ts', status: 'c' };

  it('upgrades a read file in place and appends new paths', () => {
    const existing = [a_c, b_c];
    expect(mergeSessionFiles(existing, [a_m, { path: 'c.ts', status: 'c' }])).toEqual([
      a_m,
      b_c,
      { path: 'c.ts', status: 'c' },
    ]);
    expect(existing).toEqual([a_c, b_c]);
  });

  it('merges many files at once as it merges them one by one', () => {
    const adds: SessionFile[] = [];
    for (let i = 0; i < 60; i++) adds.push({ path: `f${i % 23}.ts`, status: i % 5 === 0 ? 'm' : 'c' });
    const existing = [a_c, { path: 'f3.ts', status: 'c' } as SessionFile, b_c];
    const oneByOne = adds.reduce((list, add) => mergeSessionFiles(list, [add]), existing);
    expect(mergeSessionFiles(existing, adds)).toEqual(oneByOne);
    expect(mergeSessionFiles(oneByOne, adds)).toBe(oneByOne);
  });

  it.each<[string, SessionFile[], SessionFile[]]>([
    ['no adds', [a_c], []],
    ['a modified file is never downgraded', [a_m], [a_c]],
    ['the same status again', [a_c, b_c], [b_c, a_c]],
  ])('hands back the same list when nothing changes: %s', (_, existing, adds) => {
    expect(mergeSessionFiles(existing, adds)).toBe(existing);
  });

  it('treats ./a.ts and a.ts as two files', () => {
    expect(mergeSessionFiles([a_c], [{ path: './a.ts', status: 'c' }])).toHaveLength(2);
  });

  it('finds a path without reading the whole list, also in the lists it makes', () => {
    let reads = 0;
    const counted = (path: string, status: SessionFile['status']): SessionFile => ({
      get path() {
        reads++;
        return path;
      },
      status,
    });
    let files: SessionFile[] = [];
    for (let i = 0; i < 5000; i++) files = mergeSessionFiles(files, [counted(`f${i}.ts`, 'c')]);
    const before = files;
    for (const [add, length] of [
      [counted('new.ts', 'c'), 5001],
      [counted('f10.ts', 'm'), 5001],
      [counted('f20.ts', 'c'), 5001],
    ] as const) {
      reads = 0;
      files = mergeSessionFiles(files, [add]);
      expect(files).toHaveLength(length);
      expect(reads).toBeLessThan(5);
    }
    expect(files[10].status).toBe('m');
    expect(files[5000].path).toBe('new.ts');
    expect(before).toHaveLength(5000);
    // A list that gave its index away still answers as before, from an index of its own.
    expect(mergeSessionFiles(before, [counted('f10.ts', 'm')])[10].status).toBe('m');
    expect(mergeSessionFiles(before, [counted('new.ts', 'c')])).toHaveLength(5001);
  });
});

describe('countFileStats', () => {
  const edit = 'edited src/a.ts (1 replacement)\n@@ -1,2 +1,2 @@\n-old\n+new\n+new2\n ctx';
  const write = (content: unknown, path: unknown = 'w.txt') =>
    tool('w', 'write_file', { path, content }, { result: 'wrote', ok: true });

  it('counts edits by block and written files by line', () => {
    const stats = countFileStats([
      { kind: 'text', text: 'done' },
      tool('e', 'edit_file', { path: 'src/a.ts' }, { result: edit, ok: true }),
      write('one\ntwo\nthree\n'),
    ]);
    expect(stats).toEqual({
      entries: [
        { filename: 'src/a.ts', added: 2, removed: 1 },
        { filename: 'w.txt', added: 3, removed: 0 },
      ],
      totalAdded: 5,
      totalRemoved: 1,
    });
  });

  it.each<[string, unknown, number]>([
    ['three lines ending in a line feed', 'a\nb\nc\n', 3],
    ['three lines without a final line feed', 'a\nb\nc', 3],
    ['one line without a line feed', 'a', 1],
    ['a lone line feed', '\n', 1],
    ['empty content', '', 0],
    ['content that is not text', 42, 0],
  ])('write_file of %s adds %i lines', (_, content, added) => {
    expect(countFileStats([write(content)])?.entries[0].added).toBe(added);
  });

  it('names a write with unparseable arguments as the empty file with no lines', () => {
    const seg = tool('w', 'write_file', '{broken', { result: 'ok' });
    expect(countFileStats([seg])?.entries).toEqual([{ filename: '', added: 0, removed: 0 }]);
  });

  it.each<[string, AssistantSegment[]]>([
    ['a failed edit', [tool('e', 'edit_file', {}, { result: edit, ok: false })]],
    ['an edit without a result', [tool('e', 'edit_file', {})]],
    ['an edit with an empty result', [tool('e', 'edit_file', {}, { result: '' })]],
    ['an edit result with no diff lines', [tool('e', 'edit_file', {}, { result: 'edited a.ts (0 replacements)' })]],
    ['other tools', [tool('r', 'read_file', { path: 'a' }, { result: '+x\n-y' })]],
  ])('gives nothing for %s', (_, segments) => {
    expect(countFileStats(segments)).toBeNull();
  });
});

describe('fallbackSkillDesc', () => {
  it.each([
    ['builtin', 'inline', 'Builtin skill · inline'],
    ['global', 'subagent', 'Global skill · subagent'],
    ['project', 'inline', 'Project skill · inline'],
    ['something-else', 'weird', 'Project skill · inline'],
  ])('%s / %s', (scope, runAs, text) => {
    expect(fallbackSkillDesc({ scope, runAs })).toBe(text);
  });
});

describe('ids', () => {
  it('forms client and warning ids', () => {
    expect(promptClientId(12)).toBe('c-12');
    expect(btwClientId(12)).toBe('btw-12');
    expect(skillClientId(12, 0.123456789)).toMatch(/^skill-12-[0-9a-z]{1,6}$/);
    expect(skillClientId(12, 0)).toBe('skill-12-');
    expect(remoteClientId(7)).toBe('remote-7');
    expect(loadedClientId(0)).toBe('c-loaded-0');
    expect(warningId('x')).toBe('w-x');
  });

  it('numbers error ids in one sequence with the time in base 36', () => {
    const a = nextErrorId(36 ** 3);
    const b = nextErrorId(36 ** 3);
    const [, time, seqA] = /^err-([0-9a-z]+)-(\d+)$/.exec(a) ?? [];
    expect(time).toBe('1000');
    expect(b).toBe(`err-1000-${Number(seqA) + 1}`);
  });
});
