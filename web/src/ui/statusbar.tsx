// The bottom line of a tab: connection, cache, tokens, cost, jobs, workspace, model,
// balance and the colour-style menu.
import type { ReactElement } from 'react';
import { useStableCallbacks } from './stable-props';
import { StatusBarView, type StatusBarProps } from './statusbar-view';

export { STYLE_NAME_KEY, type StatusBarProps } from './statusbar-view';

/** The callbacks keep one identity, so a change elsewhere in the tab does not redraw it. */
export function StatusBar(props: StatusBarProps): ReactElement {
  return <StatusBarView {...useStableCallbacks(props)} />;
}
