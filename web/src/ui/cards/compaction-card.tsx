import type { ReactElement } from 'react';
import { t } from '../../i18n';
import { I } from '../../icons';
import { Markdown } from '../../Markdown';
import { formatCharCount } from '../cards-logic';
import { Card } from './card';

/** A folded stretch of history: the agent's summary, closed at first. */
export function CompactionCard({ summary }: { summary: string }): ReactElement {
  return (
    <Card
      icon={<I.archive />}
      kind="compaction"
      name={t('cards.compactionName')}
      meta={t('cards.compactionMeta', { chars: formatCharCount(summary.length) })}
      compact
      defaultOpen={false}
    >
      <div className="compaction-body">
        <Markdown source={summary} />
      </div>
    </Card>
  );
}
