import type { ReactElement } from 'react';
import { t } from '../../i18n';
import { I } from '../../icons';
import { Card, StatusIcon } from './card';
import type { DiffLine } from './parse-edit-result';
import { PiecedRows } from './pieced-rows';

function diffRow(line: DiffLine, key: number): ReactElement {
  if (line.t === 'hunk')
    return (
      <div key={key} className="ln hunk">
        {line.s}
      </div>
    );
  const cls = line.t === 'add' ? 'ln add' : line.t === 'rm' ? 'ln rm' : 'ln';
  const left = line.t === 'ctx' || line.t === 'rm' ? line.l : undefined;
  const right = line.t === 'ctx' || line.t === 'add' ? line.r : undefined;
  const sign = line.t === 'add' ? '+ ' : line.t === 'rm' ? '\u2212 ' : '  ';
  return (
    <div key={key} className={cls}>
      <span className="num">{left ?? ''}</span>
      <span className="num">{right ?? ''}</span>
      <span className="code">{sign + line.s}</span>
    </div>
  );
}

// One line of `.diff`: 14 px at a line height of 1.55.
const DIFF_LINE_PX = 21.7;

export interface DiffCardProps {
  filename: string;
  lines: readonly DiffLine[];
  applied: boolean;
}

/** One file's diff from an edit tool's result, open at first. */
export function DiffCard({ filename, lines, applied }: DiffCardProps): ReactElement {
  const added = lines.filter((l) => l.t === 'add').length;
  const removed = lines.filter((l) => l.t === 'rm').length;
  const meta = (
    <>
      <span className="diff-add" style={{ color: 'var(--success)' }}>
        +{added}
      </span>{' '}
      <span className="diff-rm" style={{ color: 'var(--danger)' }}>
        {'\u2212'}
        {removed}
      </span>{' '}
      {applied ? (
        <StatusIcon state="done" label={t('cards.applied')} />
      ) : (
        <StatusIcon state="waiting" label={t('cards.diffAwaiting')} />
      )}
    </>
  );
  return (
    <Card
      tone={applied ? 'success' : 'accent'}
      icon={<I.diff />}
      kind="edit"
      name={filename === '' ? undefined : filename}
      meta={meta}
    >
      <div className="diff">
        <div className="lines">
          <PiecedRows rows={lines} row={diffRow} rowPx={DIFF_LINE_PX} />
        </div>
      </div>
    </Card>
  );
}
