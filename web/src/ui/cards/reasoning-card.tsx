import { useMemo, type ReactElement, type ReactNode } from 'react';
import { t } from '../../i18n';
import { I } from '../../icons';
import { parseReasoning, type ReasonNode } from '../cards-logic';
import { Card, StatusIcon } from './card';

function renderNodes(nodes: readonly ReasonNode[]): ReactNode[] {
  return nodes.map((node, i) => {
    if (node.t === 'text') return node.s;
    if (node.t === 'hl') return <span key={i} className="hl">{renderNodes(node.c)}</span>;
    return <b key={i}>{renderNodes(node.c)}</b>;
  });
}

function ReasoningBody({ text }: { text: string }): ReactElement {
  const paragraphs = useMemo(() => parseReasoning(text), [text]);
  return (
    <div className="reason">
      <div className="stream">
        {paragraphs.map((p, i) => (
          <p key={i}>{renderNodes(p)}</p>
        ))}
      </div>
    </div>
  );
}

/** The model's reasoning: open while it streams, closed when first drawn finished. */
export function ReasoningCard({ text, streaming }: { text: string; streaming: boolean }): ReactElement {
  const meta = streaming ? (
    <StatusIcon state="running" label={t('cards.streaming')} />
  ) : (
    <StatusIcon state="done" label={t('cards.reasoningComplete')} />
  );
  return (
    <Card
      tone="violet"
      icon={<I.brain />}
      kind="reasoning"
      name={t('cards.reasoningName')}
      meta={meta}
      compact
      defaultOpen={streaming}
    >
      <ReasoningBody text={text} />
    </Card>
  );
}
