// What the entry script does before the interface mounts, as pure parts.

export type PlatformTag = 'macos' | 'windows' | 'default';

export function platformTag(userAgent: string): PlatformTag {
  const ua = userAgent.toLowerCase();
  if (ua.includes('mac')) return 'macos';
  if (ua.includes('windows')) return 'windows';
  return 'default';
}

/** F5 and Mod+R would reload the web view and drop every state of the interface. */
export function isReloadKey(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey'>): boolean {
  if (e.key === 'F5') return true;
  return (e.ctrlKey || e.metaKey) && (e.key === 'r' || e.key === 'R');
}

export function installEntryGuards(win: Window, production: boolean): void {
  if (production) {
    win.addEventListener(
      'keydown',
      (e) => {
        if (isReloadKey(e)) e.preventDefault();
      },
      { capture: true },
    );
  }
  win.addEventListener('contextmenu', (e) => e.preventDefault());
}
