import { describe, expect, it } from 'vitest';
import { parseEditResult } from '../src/ui/cards';

const lines = (...ls: string[]) => ls.join('\n');

describe('parseEditResult', () => {
  it('numbers one file hunk by its header', () => {
    const text = lines(
      'edited src/a.ts (2 replacements)',
      '@@ -10,3 +10,4 @@',
      ' ctx1',
      '-old',
      '+new1',
      '+new2',
      ' ctx2',
    );
    expect(parseEditResult(text)).toEqual([
      {
        filename: 'src/a.ts',
        lines: [
          { t: 'hunk', s: '@@ -10,3 +10,4 @@' },
          { t: 'ctx', l: 10, r: 10, s: 'ctx1' },
          { t: 'rm', l: 11, s: 'old' },
          { t: 'add', r: 11, s: 'new1' },
          { t: 'add', r: 12, s: 'new2' },
          { t: 'ctx', l: 12, r: 13, s: 'ctx2' },
        ],
      },
    ]);
  });

  it('splits a multi-edit into files in order and drops a file with no lines', () => {
    const text = lines(
      'multi_edit: 2 files',
      '# a.ts',
      '@@ -1,1 +1,1 @@',
      '-x',
      '+y',
      '# b.ts',
      '@@ -5,2 +5,3 @@',
      ' k',
      '+z',
      ' k2',
      '# c.ts',
    );
    const blocks = parseEditResult(text);
    expect(blocks.map((b) => b.filename)).toEqual(['a.ts', 'b.ts']);
    expect(blocks[1].lines).toEqual([
      { t: 'hunk', s: '@@ -5,2 +5,3 @@' },
      { t: 'ctx', l: 5, r: 5, s: 'k' },
      { t: 'add', r: 6, s: 'z' },
      { t: 'ctx', l: 6, r: 7, s: 'k2' },
    ]);
  });

  it('skips a header without counts, counting on from the block (from 0 at first)', () => {
    expect(parseEditResult(lines('edited a.ts (1)', '@@ -3 +3 @@', '+n', ' c'))[0].lines).toEqual([
      { t: 'add', r: 0, s: 'n' },
      { t: 'ctx', l: 0, r: 1, s: 'c' },
    ]);
    const after = parseEditResult(lines('@@ -4,1 +8,1 @@', '-a', '@@ -9 +9 @@', '-b'))[0].lines;
    expect(after.slice(1)).toEqual([
      { t: 'rm', l: 4, s: 'a' },
      { t: 'rm', l: 5, s: 'b' },
    ]);
  });

  it('takes the name before the first blank and parenthesis, and accepts wide blanks in headers', () => {
    const blocks = parseEditResult(lines('edited  my file.ts  (x) (y)', '@@  -2,1\t+2,1  @@ fn()', '+a'));
    expect(blocks[0].filename).toBe('my file.ts');
    expect(blocks[0].lines[1]).toEqual({ t: 'add', r: 2, s: 'a' });
  });

  it('ignores file headers of unified diffs and other lines; a "# " line resets the counters', () => {
    const text = lines('--- a/x', '+++ b/x', 'noise', '@@ -7,1 +7,1 @@', '+a', '# next', '+b');
    expect(parseEditResult(text)).toEqual([
      { filename: '', lines: [{ t: 'hunk', s: '@@ -7,1 +7,1 @@' }, { t: 'add', r: 7, s: 'a' }] },
      { filename: 'next', lines: [{ t: 'add', r: 0, s: 'b' }] },
    ]);
  });

  it('gives nothing for a text without diff lines', () => {
    expect(parseEditResult('')).toEqual([]);
    expect(parseEditResult('edited a.ts (0 replacements)')).toEqual([]);
  });
});
