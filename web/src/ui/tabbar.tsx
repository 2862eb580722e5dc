// The row of tab pills, one per open tab, and the new-tab pill.
import type { MouseEvent } from 'react';
import { I } from '../icons';
import { t, useLang } from '../i18n';
import { tabLabel, tabTitle } from './chrome-logic';
import { localizeShortcutText } from './shortcut';

export interface TabBarTab {
  id: string;
  workspaceDir?: string;
}

export interface TabBarProps {
  tabs: readonly TabBarTab[];
  activeId: string | null;
  onActivate(id: string): void;
  /** Asks to close the tab; the pill stays until the agent confirms. */
  onClose(id: string): void;
  onNewTab(): void;
  /** Only one tab is open: its pill has no close mark. */
  single: boolean;
}

export function TabBar(props: TabBarProps) {
  useLang();
  return (
    <div className="tabbar" role="tablist">
      {props.tabs.map((tab) => {
        const active = tab.id === props.activeId;
        const close = (e: MouseEvent) => {
          e.stopPropagation();
          props.onClose(tab.id);
        };
        return (
          <div
            key={tab.id}
            className="tab"
            role="tab"
            aria-selected={active}
            data-active={active ? 'true' : undefined}
            title={tabTitle(tab.workspaceDir)}
            onClick={() => props.onActivate(tab.id)}
          >
            <span className="dot" data-state="running" />
            <span className="label">{tabLabel(tab.workspaceDir)}</span>
            {!props.single && (
              <span className="close" role="button" aria-label={t('palette.closeTab')} onClick={close}>
                <I.x size={11} />
              </span>
            )}
          </div>
        );
      })}
      <button
        type="button"
        className="tab newtab"
        title={localizeShortcutText(t('app.tab.newTabTitle'))}
        onClick={props.onNewTab}
      >
        <I.plus size={12} />
        <span style={{ fontSize: 11, marginLeft: 4 }}>{t('app.tab.newTab')}</span>
      </button>
    </div>
  );
}
