import { memo, type ReactElement } from 'react';
import { Markdown } from '../../Markdown';

function AssistantTextView({ text }: { text: string }): ReactElement {
  return (
    <div className="msg-text">
      <Markdown source={text} />
    </div>
  );
}

/** A text segment of a reply as Markdown; redrawn only when its text changes. */
export const AssistantText = memo(AssistantTextView, (a, b) => a.text === b.text);
