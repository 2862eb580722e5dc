// Views that the first paint does not need, loaded on first use (or once the tabs are
// shown, by `preloadLazyViews`). Each stands in for its module's component under the same
// name and props; the state it is opened with lives in the tab, so nothing is lost.
import { preloadPaletteView } from '../CommandPalette';
import { lazyView } from '../lazy-view';
import type { AboutModalProps } from '../ui/about';
import type { SettingsModalProps } from '../ui/settings';

const settings = lazyView<SettingsModalProps>(() => import('../ui/settings').then((m) => m.SettingsModal));
const about = lazyView<AboutModalProps>(() => import('../ui/about').then((m) => m.AboutModal));

export const SettingsModal = settings.View;
export const AboutModal = about.View;

/** Fetches the lazy views' code ahead of their first use; failures wait for that use. */
export function preloadLazyViews(): void {
  for (const preload of [settings.preload, about.preload, preloadPaletteView]) preload().catch(() => {});
}
