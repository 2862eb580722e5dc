// The command palette: a tab's actions by group, filtered as the user types.
import { useEffect, useState, type Dispatch, type ReactElement, type ReactNode, type SetStateAction } from 'react';
import { t, type TKey } from './i18n';
import {
  ClipboardCopy,
  Download,
  FilePlus,
  FocusIcon,
  FolderOpen,
  Info,
  Plus,
  Settings,
  SquareX,
  StopCircle,
  Trash2,
} from './icons';
import { lazyView } from './lazy-view';
import type { ShortcutKey } from './ui/shortcut';

export type CommandGroup = 'nav' | 'action' | 'workspace' | 'settings';

export const GROUP_ORDER: readonly CommandGroup[] = ['nav', 'action', 'workspace', 'settings'];

export const GROUP_LABEL: Readonly<Record<CommandGroup, TKey>> = {
  nav: 'palette.groupNav',
  action: 'palette.groupAction',
  workspace: 'palette.groupWorkspace',
  settings: 'palette.groupSettings',
};

export interface Command {
  id: string;
  label: string;
  hint?: string;
  icon: ReactNode;
  shortcut?: readonly ShortcutKey[];
  group: CommandGroup;
  run: () => void;
}

export interface CommandHandlers {
  newChat: () => void;
  clearChat: () => void;
  focusComposer: () => void;
  openSettings: () => void;
  about: () => void;
  abort: () => void;
  copyLast: () => void;
  conversationCopy: () => void;
  exportMarkdown: () => void;
  pickWorkspace: () => void;
  newTab: () => void;
  closeTab: () => void;
  /** The tab's agent is working. */
  busy: boolean;
  /** More than one tab is open. */
  canCloseTab: boolean;
  /** The conversation is not empty. */
  hasMessages: boolean;
}

const ICON = 13;

/** The palette's rows for the tab, in display order; texts in the current language. */
export function buildCommands(h: CommandHandlers): Command[] {
  const out: Command[] = [
    {
      id: 'new-chat',
      label: t('palette.newChat'),
      hint: t('palette.newChatHint'),
      icon: <FilePlus size={ICON} />,
      shortcut: ['mod', 'N'],
      group: 'nav',
      run: h.newChat,
    },
    {
      id: 'new-tab',
      label: t('palette.newTab'),
      hint: t('palette.newTabHint'),
      icon: <Plus size={ICON} />,
      shortcut: ['mod', 'T'],
      group: 'nav',
      run: h.newTab,
    },
  ];
  if (h.canCloseTab) {
    out.push({
      id: 'close-tab',
      label: t('palette.closeTab'),
      hint: t('palette.closeTabHint'),
      icon: <SquareX size={ICON} />,
      shortcut: ['mod', 'W'],
      group: 'nav',
      run: h.closeTab,
    });
  }
  out.push({
    id: 'focus-composer',
    label: t('palette.focusComposer'),
    icon: <FocusIcon size={ICON} />,
    shortcut: ['mod', 'L'],
    group: 'nav',
    run: h.focusComposer,
  });
  if (h.busy) {
    out.push({
      id: 'abort',
      label: t('palette.abort'),
      hint: t('palette.abortHint'),
      icon: <StopCircle size={ICON} />,
      shortcut: ['esc'],
      group: 'action',
      run: h.abort,
    });
  }
  if (h.hasMessages) {
    out.push(
      {
        id: 'copy-last',
        label: t('palette.copyLast'),
        hint: t('palette.copyLastHint'),
        icon: <ClipboardCopy size={ICON} />,
        group: 'action',
        run: h.copyLast,
      },
      {
        id: 'copy-conv',
        label: t('palette.copyConv'),
        hint: t('palette.copyConvHint'),
        icon: <ClipboardCopy size={ICON} />,
        group: 'action',
        run: h.conversationCopy,
      },
      {
        id: 'export-md',
        label: t('palette.exportMd'),
        hint: t('palette.exportMdHint'),
        icon: <Download size={ICON} />,
        group: 'action',
        run: h.exportMarkdown,
      },
      {
        id: 'clear-chat',
        label: t('palette.clearChat'),
        hint: t('palette.clearChatHint'),
        icon: <Trash2 size={ICON} />,
        group: 'action',
        run: h.clearChat,
      },
    );
  }
  out.push(
    {
      id: 'pick-workspace',
      label: t('palette.pickWorkspace'),
      hint: t('palette.pickWorkspaceHint'),
      icon: <FolderOpen size={ICON} />,
      group: 'workspace',
      run: h.pickWorkspace,
    },
    {
      id: 'settings',
      label: t('palette.settings'),
      hint: t('palette.settingsHint'),
      icon: <Settings size={ICON} />,
      group: 'settings',
      run: h.openSettings,
    },
    {
      id: 'about',
      label: t('palette.about'),
      icon: <Info size={ICON} />,
      group: 'settings',
      run: h.about,
    },
  );
  return out;
}

/** Rows whose label, a blank and the hint contain the trimmed, lower-cased query; order kept. */
export function filterCommands(commands: readonly Command[], query: string): Command[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...commands];
  return commands.filter((c) => (c.hint ? `${c.label} ${c.hint}` : c.label).toLowerCase().includes(q));
}

/** The highlight after Up or Down: one row, never past either end; 0 without rows. */
export function moveHighlight(index: number, count: number, step: 1 | -1): number {
  if (count <= 0) return 0;
  return Math.max(0, Math.min(index + step, count - 1));
}

/** Palette open flag. While `active`, Mod+K toggles it and Escape closes it. */
export function useCommandPalette(active: boolean = true): {
  open: boolean;
  setOpen: Dispatch<SetStateAction<boolean>>;
} {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (!active) {
      // A hidden tab's palette closes.
      setOpen(false);
      return;
    }
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'k') {
        e.preventDefault();
        setOpen((o) => !o);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active]);
  // Capture phase, only while open: the Escape that closes the palette does nothing else.
  useEffect(() => {
    if (!active || !open) return;
    const onEscape = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      setOpen(false);
    };
    window.addEventListener('keydown', onEscape, true);
    return () => window.removeEventListener('keydown', onEscape, true);
  }, [active, open]);
  return { open, setOpen };
}

export interface OpenPaletteProps {
  onClose: () => void;
  commands: readonly Command[];
}

// The open palette's view loads on first use (App preloads it once the tabs are shown).
const paletteView = lazyView<OpenPaletteProps>(() => import('./CommandPaletteView').then((m) => m.OpenPalette));
export const preloadPaletteView = paletteView.preload;

export function CommandPalette({ open, onClose, commands }: OpenPaletteProps & { open: boolean }): ReactElement | null {
  // Mounted afresh at each opening, so the query and highlight start empty.
  return open ? <paletteView.View onClose={onClose} commands={commands} /> : null;
}

