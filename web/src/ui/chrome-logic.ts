// Pure rules of the window chrome: tab labels, workspace crumbs, control titles, the splash flag.
import { version } from '../../package.json';
import { t } from '../i18n';
import { lastPathComponent } from './sidebar-logic';

/** The running application's version: the package's, which the native side reports too. */
export const APP_VERSION: string = version;

/** Where the About box points. */
export const PROJECT_REPO_LABEL = 'varnosil/desktop';
export const PROJECT_PAGE_URL = 'https://code.varnosil.dev/varnosil/desktop';
export const PROJECT_RELEASES_URL = 'https://code.varnosil.dev/varnosil/desktop/releases';

/** Fallback name of a folder whose last component is empty. */
const WORKSPACE_FALLBACK = 'workspace';

/** The last component after splitting at "/" and "\" (empty for a trailing separator). */
export function lastComponent(dir: string): string {
  const parts = dir.split(/[/\\]/);
  return parts[parts.length - 1];
}

/** A tab pill's label: the folder without one trailing separator, its last component. */
export function tabLabel(workspaceDir: string | undefined): string {
  if (!workspaceDir) return WORKSPACE_FALLBACK;
  const trimmed = /[/\\]$/.test(workspaceDir) ? workspaceDir.slice(0, -1) : workspaceDir;
  return lastComponent(trimmed) || WORKSPACE_FALLBACK;
}

/** A tab pill's tooltip: the folder, or the label when there is none. */
export function tabTitle(workspaceDir: string | undefined): string {
  return workspaceDir || tabLabel(workspaceDir);
}

/** The header's workspace crumb: its text and tooltip. */
export function headerCrumb(workspaceDir: string | undefined): { text: string; title: string } {
  if (!workspaceDir) return { text: t('app.header.noWorkspace'), title: t('app.header.clickToSelect') };
  return { text: lastPathComponent(workspaceDir) || WORKSPACE_FALLBACK, title: workspaceDir };
}

/** The folder name the welcome view shows, or null when it asks for a workspace first. */
export function welcomeFolder(workspaceDir: string | undefined): string | null {
  if (!workspaceDir) return null;
  return lastPathComponent(workspaceDir) || null;
}

/** The title bar's crumb after the brand: the model, or a dash when none is known. */
export function titleCrumb(model: string | undefined): string {
  return model || '—';
}

/** Title of the maximise control: what pressing it will do. */
export function zoomTitle(maximized: boolean): string {
  return maximized ? t('app.titlebar.restore') : t('app.titlebar.maximize');
}

/** The texts the welcome view offers, in order. */
export function emptySuggestions(): string[] {
  return [
    t('app.empty.suggestion0'),
    t('app.empty.suggestion1'),
    t('app.empty.suggestion2'),
    t('app.empty.suggestion3'),
    '/help',
  ];
}

export const SPLASH_STORAGE_KEY = 'varnosil.splash.shown';
export const SPLASH_LEAVE_MS = 1350;
export const SPLASH_END_MS = 1800;

/** True unless the splash already ended in this web view (or its storage cannot be read). */
export function shouldShowSplash(): boolean {
  try {
    return sessionStorage.getItem(SPLASH_STORAGE_KEY) !== '1';
  } catch {
    return true;
  }
}

export function markSplashShown(): void {
  try {
    sessionStorage.setItem(SPLASH_STORAGE_KEY, '1');
  } catch {
    // Without session storage the splash simply shows again.
  }
}

/** Keys that skip the splash. */
export function isSplashSkipKey(key: string): boolean {
  return key === 'Escape' || key === 'Enter' || key === ' ' || key === 'Spacebar';
}

/** The About box's update check. */
export type CheckState =
  | { kind: 'idle' }
  | { kind: 'checking' }
  | { kind: 'up-to-date'; latest: string }
  | { kind: 'outdated'; latest: string }
  | { kind: 'error'; message: string };

/** The state a finished check leads to: null from the updater means no update. */
export function checkResult(update: { version: string } | null, ownVersion: string): CheckState {
  return update ? { kind: 'outdated', latest: update.version } : { kind: 'up-to-date', latest: ownVersion };
}

export function checkFailure(error: unknown): CheckState {
  const text = error instanceof Error ? error.message : error == null ? '' : String(error);
  return { kind: 'error', message: text.trim() || t('about.checkFailedUnknown') };
}
