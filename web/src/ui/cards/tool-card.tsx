import type { ReactElement } from 'react';
import { t } from '../../i18n';
import { I } from '../../icons';
import { ARGS_LIMIT, RESULT_LIMIT, toolDuration, toolPhase, toolTone, truncateText } from '../cards-logic';
import { Card, StatusIcon } from './card';

export interface ToolCardProps {
  name: string;
  args?: string;
  result?: string;
  ok?: boolean;
  durationMs?: number;
}

/** Any tool call: its arguments and, once it returned, its result; closed at first. */
export function ToolCard({ name, args, result, ok, durationMs }: ToolCardProps): ReactElement {
  const phase = toolPhase(result, ok);
  const duration = toolDuration(phase, durationMs);
  const mark =
    phase === 'running' ? (
      <StatusIcon state="running" label={t('cards.running')} />
    ) : phase === 'failed' ? (
      <StatusIcon state="failed" label={t('cards.error')} />
    ) : (
      <StatusIcon state="done" label={t('cards.done')} />
    );
  return (
    <Card
      tone={toolTone(phase)}
      icon={<I.wrench />}
      kind="tool"
      name={name}
      meta={
        <>
          {mark}
          {duration !== undefined && <span className="meta-dur">{duration}</span>}
        </>
      }
      compact
      defaultOpen={false}
    >
      <div className="tool-call">
        {args !== undefined && args !== '' && (
          <div className="row">
            <span className="k">args</span>
            <span className="v">{truncateText(args, ARGS_LIMIT)}</span>
          </div>
        )}
        {result !== undefined && (
          <div className="row">
            <span className="k">{phase === 'failed' ? t('cards.error') : t('cards.result')}</span>
            <span className={phase === 'failed' ? 'v num' : 'v str'}>{truncateText(result, RESULT_LIMIT)}</span>
          </div>
        )}
      </div>
    </Card>
  );
}
