// One tab: its reducer, its registration with the router, and a plain view of its
// conversation. Model and agent text is shown as text, never as markup.
import { memo, useEffect, useReducer, type CSSProperties } from 'react';
import { t } from '../i18n';
import type { Theme, ThemeStyle } from '../theme';
import { reduce } from './reduce';
import type { TabDispatcher } from './router';
import { initialState } from './state';
import type { Action, ChatMessage, State } from './types';

const tabReducer = (state: State, action: Action): State => reduce(state, action);

export interface TabRuntimeProps {
  tabId: string;
  active: boolean;
  registerDispatch(tabId: string, dispatcher: TabDispatcher | null): void;
  theme: Theme;
  themeStyle: ThemeStyle;
  threadMaxWidth: number;
}

function messageText(m: ChatMessage): string {
  switch (m.kind) {
    case 'user':
    case 'status':
    case 'warning':
      return m.text;
    case 'assistant':
      return m.segments.map((s) => (s.kind === 'tool' ? `[${s.name}]` : s.text)).join('');
    case 'error':
      return m.message;
  }
}

export const TabRuntime = memo(function TabRuntime(props: TabRuntimeProps) {
  const { tabId, registerDispatch } = props;
  const [state, dispatch] = useReducer(tabReducer, undefined, initialState);

  useEffect(() => {
    registerDispatch(tabId, dispatch);
    return () => registerDispatch(tabId, null);
  }, [tabId, registerDispatch]);

  const style = {
    '--thread-max-width': `${props.threadMaxWidth}px`,
    '--composer-max-width': `${props.threadMaxWidth}px`,
  } as CSSProperties;

  return (
    <div
      className="tab-root"
      data-tab-id={tabId}
      data-ready={state.ready ? 'true' : 'false'}
      data-theme={props.theme}
      data-theme-style={props.themeStyle}
      hidden={!props.active}
      style={style}
    >
      <div className="thread">
        <div className="thread-inner">
          {state.messages.map((m, i) => (
            <div key={i} className={`msg msg-${m.kind}`} data-kind={m.kind}>
              {messageText(m)}
            </div>
          ))}
          {!state.ready && <div className="connecting">{t('app.connecting')}</div>}
        </div>
      </div>
    </div>
  );
});
