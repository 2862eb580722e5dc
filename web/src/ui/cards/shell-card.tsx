import { useMemo, type ReactElement } from 'react';
import { t } from '../../i18n';
import { I } from '../../icons';
import { Shortcut } from '../shortcut';
import { shellDuration, shellLineTone, shellTone, type ShellState } from '../cards-logic';
import { Card, StatusIcon } from './card';
import { PiecedRows } from './pieced-rows';

export interface ShellCardProps {
  command: string;
  output?: string;
  state: ShellState;
  durationMs?: number;
  onApprove?: () => void;
  onReject?: () => void;
  onAlwaysAllow?: () => void;
  /** The prefix the always-allow answer sends; the button shows it. */
  alwaysAllowPrefix?: string;
}

function ShellMark({ state }: { state: ShellState }): ReactElement {
  switch (state) {
    case 'await':
      return <StatusIcon state="waiting" label={t('cards.shellAwaiting')} />;
    case 'running':
      return <StatusIcon state="running" label={t('cards.shellRunning')} />;
    case 'failed':
      return <StatusIcon state="failed" label={t('cards.failed')} />;
    case 'done':
      return <StatusIcon state="done" label={t('cards.done')} />;
  }
}

function shellLine(line: string, key: number): ReactElement {
  const tone = shellLineTone(line);
  return (
    <div key={key} className={tone === 'plain' ? undefined : tone}>
      {line === '' ? '\n' : line}
    </div>
  );
}

// One line of `.shell .out`: 13 px at a line height of 1.6.
const SHELL_LINE_PX = 20.8;

function ShellOutput({ output }: { output: string }): ReactElement {
  const lines = useMemo(() => output.split('\n'), [output]);
  return <PiecedRows rows={lines} row={shellLine} rowPx={SHELL_LINE_PX} />;
}

/** A shell command with its output and, while it waits, its inline approval. */
export function ShellCard({
  command,
  output,
  state,
  durationMs,
  onApprove,
  onReject,
  onAlwaysAllow,
  alwaysAllowPrefix,
}: ShellCardProps): ReactElement {
  const duration = shellDuration(state, durationMs);
  const canAnswer = state === 'await' && onApprove !== undefined && onReject !== undefined;
  return (
    <Card
      tone={shellTone(state)}
      icon={<I.terminal />}
      kind="shell"
      name="shell"
      meta={
        <>
          <ShellMark state={state} />
          {duration !== undefined && <span className="meta-dur">{duration}</span>}
        </>
      }
      compact
      defaultOpen={state !== 'done'}
    >
      <div className="shell">
        <div className="cmd">
          <span className="prompt">$</span> <span className="text">{command}</span>
        </div>
        {output !== undefined && output !== '' && (
          <pre className="out">
            <ShellOutput output={output} />
          </pre>
        )}
        {canAnswer && (
          <div className="approve-row">
            <span className="why">
              <b>{t('cards.shellAwaiting')}</b>
              {' — '}
              {t('cards.shellExecuteHint')}
            </span>
            <span className="grow" />
            <span className="actions">
              {onAlwaysAllow !== undefined && alwaysAllowPrefix !== undefined && alwaysAllowPrefix.trim() !== '' && (
                <button type="button" className="btn sm ghost" onClick={onAlwaysAllow}>
                  {t('thread.alwaysAllow', { prefix: alwaysAllowPrefix })}
                </button>
              )}
              <button type="button" className="btn sm" onClick={onReject}>
                {t('cards.shellReject')}
              </button>
              <button type="button" className="btn sm primary" onClick={onApprove}>
                {t('cards.shellRun')}
              </button>
            </span>
          </div>
        )}
      </div>
    </Card>
  );
}
