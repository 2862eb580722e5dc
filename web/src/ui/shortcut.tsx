// Key caps for shortcuts. Mod is Control or Command; on macOS the caps read ⌘ and ⇧.
import type { ReactElement } from 'react';

/** "mod", "shift", "enter", "tab", "esc", "updown", or any other text shown as written. */
export type ShortcutKey = 'mod' | 'shift' | 'enter' | 'tab' | 'esc' | 'updown' | (string & {});

/** True when the document's platform tag says macOS. */
export function isMacPlatform(): boolean {
  if (typeof document === 'undefined') return false;
  return document.documentElement.getAttribute('data-platform') === 'macos';
}

/** The cap text of one key. */
export function keyLabel(key: ShortcutKey, mac: boolean = isMacPlatform()): string {
  switch (key) {
    case 'mod':
    case '⌘':
      return mac ? '⌘' : 'Ctrl';
    case 'shift':
    case '⇧':
      return mac ? '⇧' : 'Shift';
    case 'enter':
    case '⏎':
      return 'Enter';
    case 'tab':
    case '⇥':
      return 'Tab';
    case 'esc':
      return 'Esc';
    case 'updown':
    case '↑↓':
      return '↑↓';
    default:
      return key;
  }
}

/** The keys as plain text: "⌘N" on macOS, "Ctrl+N" elsewhere. */
export function shortcutText(keys: readonly ShortcutKey[]): string {
  const mac = isMacPlatform();
  return keys.map((k) => keyLabel(k, mac)).join(mac ? '' : '+');
}

/** Replaces every "⌘" in a text by this platform's Mod label. */
export function localizeShortcutText(text: string): string {
  if (isMacPlatform()) return text;
  // Elsewhere key caps are joined with "+" (Ctrl+K), as shortcutText writes them.
  return text.replace(/⌘(\+?)(?=\S)/g, 'Ctrl+').split('⌘').join(keyLabel('mod'));
}

export function Shortcut({ keys, className }: { keys: readonly ShortcutKey[]; className?: string }): ReactElement {
  const mac = isMacPlatform();
  return (
    <span className={className ? `shortcut ${className}` : 'shortcut'}>
      {keys.map((k, i) => (
        <kbd key={i} data-key={k}>
          {keyLabel(k, mac)}
        </kbd>
      ))}
    </span>
  );
}
