// Props of a tab mounted on its own in jsdom: fixed looks and sizes, every callback a
// no-op, and each tab's dispatcher kept in `dispatchers`.
import type { TabDispatcher } from '../src/App/router';
import type { TabRuntimeProps } from '../src/App/TabRuntime';

const noop = () => {};

export function tabProps(
  tabId: string,
  activeTabId: string,
  tabsList: TabRuntimeProps['tabsList'],
  dispatchers: Map<string, TabDispatcher>,
): TabRuntimeProps {
  return {
    tabId,
    active: tabId === activeTabId,
    registerDispatch: (id, d) => {
      if (d) dispatchers.set(id, d);
      else dispatchers.delete(id);
    },
    onNewTab: noop,
    onCloseTab: noop,
    canCloseTab: tabsList.length > 1,
    tabsList,
    activeTabId,
    setActiveTabId: noop,
    currency: 'USD',
    theme: 'dark',
    themeStyle: 'graphite',
    fontScale: 'medium',
    fontFamily: 'sans',
    customFontFamily: '',
    onSetTheme: noop,
    onSetThemeStyle: noop,
    onToggleTheme: noop,
    onSetFontScale: noop,
    onSetFontFamily: noop,
    onSetCustomFontFamily: noop,
    onToggleCurrency: noop,
    sideCollapsed: false,
    ctxCollapsed: false,
    sideWidth: 244,
    ctxWidth: 320,
    onSideResizeDown: noop,
    onCtxResizeDown: noop,
    onToggleSide: noop,
    onToggleCtx: noop,
    threadMaxWidth: 740,
  };
}
