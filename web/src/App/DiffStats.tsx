import { useState, type ReactElement } from 'react';
import { I } from '../icons';
import type { FileStats } from './types';

/** "1 file changed · +3 / −1 line": the head line of a reply's file statistics. */
export function diffStatsSummary(stats: FileStats): string {
  const n = stats.entries.length;
  return (
    `${n} ${n === 1 ? 'file' : 'files'} changed \u00B7 +${stats.totalAdded}` +
    ` / \u2212${stats.totalRemoved} ${stats.totalRemoved === 1 ? 'line' : 'lines'}`
  );
}

/** The files a reply changed, closed at first; the head toggles the per-file rows. */
export function DiffStats({ stats }: { stats: FileStats }): ReactElement {
  const [open, setOpen] = useState(false);
  const Chevron = open ? I.chev : I.chevR;
  return (
    <div className="diff-stats" data-open={open ? 'true' : 'false'}>
      <button type="button" className="diff-stats-head" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <I.diff className="ico" />
        <span className="diff-stats-summary">{diffStatsSummary(stats)}</span>
        <Chevron className="chev" />
      </button>
      {open && (
        <div className="diff-stats-body">
          {stats.entries.map((e, i) => (
            <div className="diff-stats-row" key={`${i}:${e.filename}`}>
              <span className="fn">{e.filename}</span>
              <span className="counts">
                <span className="add">+{e.added}</span>
                {e.removed > 0 && <span className="rm"> / {'\u2212'}{e.removed}</span>}
              </span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
