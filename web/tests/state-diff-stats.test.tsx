import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/react';
import { DiffStats, type FileStats } from '../src/App/state';

afterEach(cleanup);

const stats = (entries: FileStats['entries']): FileStats => ({
  entries,
  totalAdded: entries.reduce((n, e) => n + e.added, 0),
  totalRemoved: entries.reduce((n, e) => n + e.removed, 0),
});

describe('DiffStats', () => {
  it.each([
    [[{ filename: 'a.ts', added: 3, removed: 1 }], '1 file changed · +3 / \u22121 line'],
    [
      [
        { filename: 'a.ts', added: 2, removed: 0 },
        { filename: 'b.ts', added: 5, removed: 0 },
      ],
      '2 files changed · +7 / \u22120 lines',
    ],
  ])('sums up %j', (entries, text) => {
    const { container } = render(<DiffStats stats={stats(entries)} />);
    expect(container.querySelector('.diff-stats-head')?.textContent).toBe(text);
  });

  it('starts closed and opens to one row per file, the removed count only when above 0', () => {
    const { container } = render(
      <DiffStats
        stats={stats([
          { filename: 'src/a.ts', added: 4, removed: 2 },
          { filename: 'b.md', added: 1, removed: 0 },
        ])}
      />,
    );
    const head = container.querySelector<HTMLButtonElement>('button.diff-stats-head');
    expect(head?.querySelector('svg.ico')).not.toBeNull();
    expect(container.querySelector('.diff-stats-body')).toBeNull();
    const closedChevron = head?.querySelector('svg.chev')?.innerHTML;

    fireEvent.click(head!);
    const rows = [...container.querySelectorAll('.diff-stats-body .diff-stats-row')];
    expect(rows.map((r) => [r.querySelector('.fn')?.textContent, r.querySelector('.counts')?.textContent])).toEqual([
      ['src/a.ts', '+4 / \u22122'],
      ['b.md', '+1'],
    ]);
    expect(rows[1].querySelector('.rm')).toBeNull();
    expect(head?.querySelector('svg.chev')?.innerHTML).not.toBe(closedChevron);

    fireEvent.click(head!);
    expect(container.querySelector('.diff-stats-body')).toBeNull();
  });
});
