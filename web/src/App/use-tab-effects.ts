// A tab's effects: the queue, the abort draft's end, the retried draft, and the
// window-wide keys, drops and background requests of the shown tab.
import { useEffect, useLayoutEffect, useRef, type MutableRefObject } from 'react';
import { t } from '../i18n';
import { getCurrentWebview } from '../platform/webview';
import type { UnlistenFn } from '../platform';
import { cssStringValue, dropMentions, DRAG_OVER_ATTR, DROP_OVERLAY_LABEL_PROP } from '../ui/composer-logic';
import { dueQueuedSend, isTextField, tabKeyAction } from './send-logic';
import type { TabCommands, TabLive } from './use-tab-commands';
import type { Action, State } from './types';

/** The queue, the abort draft and the retried text; run by every tab. */
export function useTabStateEffects(
  state: State,
  dispatch: (action: Action) => void,
  commands: TabCommands,
  abortDraft: MutableRefObject<string | null>,
): void {
  // Before the queue below, so that a queued send made in the same commit keeps its record.
  useEffect(() => {
    if (!state.busy) abortDraft.current = null;
  }, [state.busy, abortDraft]);

  const due = dueQueuedSend(state);
  useEffect(() => {
    if (due === null) return;
    dispatch({ t: 'shift_queued_send' });
    commands.send(due);
    // The queue's identity changes with every shift, so each entry runs once.
  }, [state.queuedSends, due, dispatch, commands]);

  useEffect(() => {
    if (state.retryNonce > 0 && state.retryText) commands.draftAndFocus(state.retryText);
    // Only a new answer sets the draft.
  }, [state.retryNonce]);
}

export interface ShownTabUi {
  isOpen(): { settingsOpen: boolean; aboutOpen: boolean; jobsOpen: boolean; workspaceOpen: boolean };
  toggleWorkspace(): void;
  openSettings(): void;
  closeSettings(): void;
  toggleJobs(): void;
}

/** The shown tab's keys: one window handler, registered only while `active`. */
export function useTabKeys(
  active: boolean,
  live: MutableRefObject<TabLive>,
  commands: TabCommands,
  ui: MutableRefObject<ShownTabUi>,
): void {
  // In the commit that shows or hides the tab, so no key meets a shown tab without it.
  useLayoutEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      // An Escape already taken by a popover, menu or dialog does nothing more.
      if (e.key === 'Escape' && e.defaultPrevented) return;
      const action = tabKeyAction(
        { key: e.key, ctrlKey: e.ctrlKey, metaKey: e.metaKey, inTextField: isTextField(e.target) },
        { busy: live.current.state.busy, ...ui.current.isOpen() },
      );
      if (action === null) return;
      e.preventDefault();
      switch (action) {
        case 'block_select_all':
          return;
        case 'focus_composer':
          return commands.focusComposer();
        case 'new_chat':
          return commands.newChat();
        case 'toggle_workspace':
          return ui.current.toggleWorkspace();
        case 'open_settings':
          return ui.current.openSettings();
        case 'close_settings':
          return ui.current.closeSettings();
        case 'toggle_jobs':
          return ui.current.toggleJobs();
        case 'abort':
          return commands.abort();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active, live, commands, ui]);
}

function clearDragMark(): void {
  document.body.removeAttribute(DRAG_OVER_ATTR);
}

/** Files dropped on the window become mentions, only in the shown tab. */
export function useTabDrops(
  active: boolean,
  workspaceDir: string | undefined,
  live: MutableRefObject<TabLive>,
  commands: TabCommands,
  setDraft: (text: string) => void,
): void {
  const gate = useRef(active);
  gate.current = active;
  const latest = useRef({ commands, setDraft });
  latest.current = { commands, setDraft };

  useEffect(() => {
    let unlisten: UnlistenFn | null = null;
    let gone = false;
    getCurrentWebview()
      .onDragDropEvent(({ payload }) => {
        if (!gate.current) return;
        const body = document.body;
        if (payload.type === 'enter') {
          body.setAttribute(DRAG_OVER_ATTR, '1');
          body.style.setProperty(DROP_OVERLAY_LABEL_PROP, cssStringValue(t('dragDrop.overlay')));
        } else if (payload.type === 'leave') {
          clearDragMark();
        } else if (payload.type === 'drop') {
          clearDragMark();
          if (payload.paths.length === 0) return;
          const next = dropMentions(live.current.draft, payload.paths, workspaceDir);
          const { commands: c, setDraft: set } = latest.current;
          set(next.draft);
          for (const path of next.mentions) c.rpc({ cmd: 'mention_picked', path });
          c.focusComposer();
        }
      })
      .then(
        (fn) => {
          if (gone) fn();
          else unlisten = fn;
        },
        (e) => console.error('drag-drop listen failed', e),
      );
    return () => {
      gone = true;
      unlisten?.();
      clearDragMark();
    };
  }, [workspaceDir, live]);
}

/** Jobs and QQ state asked for while the tab is shown. */
export function useTabBackground(active: boolean, busy: boolean, commands: TabCommands): void {
  useEffect(() => {
    if (active && !busy) commands.rpc({ cmd: 'jobs_list' });
  }, [active, busy, commands]);
  useEffect(() => {
    if (active) commands.rpc({ cmd: 'qq_status_get' });
  }, [active, commands]);
}
