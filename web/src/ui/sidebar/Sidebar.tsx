// The left column of a tab: new chat, import, palette, workspace, saved sessions, footer links.
import type { ReactElement } from 'react';
import { useStableCallbacks } from '../stable-props';
import { SidebarView, type SidebarProps } from './SidebarView';

export type { SidebarProps } from './SidebarView';

/** The callbacks keep one identity, so a change elsewhere in the tab does not redraw it. */
export function Sidebar(props: SidebarProps): ReactElement {
  return <SidebarView {...useStableCallbacks(props)} />;
}
