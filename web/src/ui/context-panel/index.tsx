// The right column: context meter and four pages (files, tools, memory, rules).
import type { ReactElement } from 'react';
import { useStableCallbacks } from '../stable-props';
import { ContextPanelView, type ContextPanelProps } from './panel-view';

export { openContextFile } from './open-context-file';
export type { ContextPanelProps, ContextTab } from './panel-view';

/** The callbacks keep one identity, so a change elsewhere in the tab does not redraw it. */
export function ContextPanel(props: ContextPanelProps): ReactElement {
  return <ContextPanelView {...useStableCallbacks(props)} />;
}
