// The settings dialog of one tab: navigation, header and the current page.
import { useEffect, useRef, useState, type ReactElement } from 'react';
import { I } from '../../icons';
import { t, useLang } from '../../i18n';
import type { SettingsPatch } from '../../protocol';
import type { QQConfigPatch, QQDesktopSettingsState } from '../../qq-settings';
import type { Appearance, FontFamily, FontScale, Theme, ThemeStyle } from '../../theme';
import type {
  Balance,
  McpSpecInfo,
  MemoryDetail,
  MemoryEntryInfo,
  Settings,
  SkillInfo,
  UsageStats,
} from '../../App/types';
import { useFocusTrap } from '../focus-trap';
import { PAGE_META, pageDescKey, pageLabelKey, type PageId } from '../settings-logic';
import { ApiKeySection } from './api-key-section';
import { PageBilling } from './billing';
import { PageGeneral } from './general';
import { PageMCP } from './mcp';
import { PageMemory } from './memory';
import { PageModels } from './models';
import { QQChannelSection } from './qq-section';
import { PageRules } from './rules';
import { PageShortcuts } from './shortcuts';
import { PageSkills } from './skills';

export type { PageId } from '../settings-logic';
export { PageGeneral, EffortRow, EditGateButtons } from './general';
export { QQChannelSection } from './qq-section';
export { ApiKeySection } from './api-key-section';
export { SearxngEndpointRow, WebSearchApiKeyRow, WebSearchEngineCredentials } from './search-credentials';
export { PageModels } from './models';
export { PageMCP } from './mcp';
export { PageSkills } from './skills';
export { PageMemory } from './memory';
export { PageRules } from './rules';
export { PageBilling } from './billing';
export { PageShortcuts } from './shortcuts';

export interface SettingsModalProps extends Appearance {
  settings: Settings;
  balance: Balance | null;
  usage: UsageStats;
  initialPage?: PageId;
  mcpSpecs: readonly McpSpecInfo[];
  mcpBridged: boolean;
  skills: readonly SkillInfo[];
  memory: readonly MemoryEntryInfo[];
  memoryDetail: MemoryDetail | null;
  qq: QQDesktopSettingsState | null;
  /** Whether the tab is the shown one; a hidden tab's dialog does not listen for Escape. Default true. */
  active?: boolean;

  onClose: () => void;
  /** `settings_save` with the patch's one field. */
  onSave: (patch: SettingsPatch) => void;
  /** `setup_save_key` with the key, trimmed; never called for a blank field. */
  onSaveApiKey: (key: string) => void;
  onLoadQQ: () => void;
  onConnectQQ: () => void;
  onDisconnectQQ: () => void;
  onSaveQQConfig: (patch: QQConfigPatch) => void;
  onOpenQQApplyLink: () => void;
  onPickWorkspace: () => void;
  onAddMcpSpec: (spec: string) => void;
  onRemoveMcpSpec: (raw: string) => void;
  onReadMemory: (path: string) => void;
  onSetTheme: (theme: Theme) => void;
  onSetThemeStyle: (style: ThemeStyle) => void;
  onSetFontScale: (scale: FontScale) => void;
  onSetFontFamily: (family: FontFamily) => void;
  onSetCustomFontFamily: (text: string) => void;
}

function PageBody({ page, p }: { page: PageId; p: SettingsModalProps }): ReactElement {
  switch (page) {
    case 'general':
      return <PageGeneral {...p} />;
    case 'models':
      return <PageModels settings={p.settings} onSave={p.onSave} />;
    case 'mcp':
      return (
        <PageMCP
          mcpSpecs={p.mcpSpecs}
          mcpBridged={p.mcpBridged}
          onAddMcpSpec={p.onAddMcpSpec}
          onRemoveMcpSpec={p.onRemoveMcpSpec}
        />
      );
    case 'skills':
      return <PageSkills skills={p.skills} settings={p.settings} onSave={p.onSave} />;
    case 'memory':
      return <PageMemory memory={p.memory} memoryDetail={p.memoryDetail} onReadMemory={p.onReadMemory} />;
    case 'rules':
      return <PageRules settings={p.settings} onSave={p.onSave} />;
    case 'billing':
      return <PageBilling balance={p.balance} usage={p.usage} currency={p.currency} />;
    case 'shortcuts':
      return <PageShortcuts />;
  }
}

export function SettingsModal(p: SettingsModalProps): ReactElement {
  // Redrawn in the new language as soon as it changes.
  useLang();
  const [page, setPage] = useState<PageId>(p.initialPage ?? 'general');
  // Belongs to the dialog, so it survives page switches.
  const [qqConfigOpen, setQqConfigOpen] = useState(false);
  const onClose = useRef(p.onClose);
  onClose.current = p.onClose;

  const active = p.active ?? true;
  const dialogRef = useRef<HTMLDivElement>(null);
  useFocusTrap(dialogRef, active);
  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      onClose.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active]);

  return (
    <div
      className="settings-mask"
      onClick={(e) => {
        if (e.target === e.currentTarget) p.onClose();
      }}
    >
      <div ref={dialogRef} className="settings" role="dialog" aria-modal="true" aria-label={t('settings.title')}>
        <nav className="settings-side">
          <div className="sg">{t('settings.title')}</div>
          {PAGE_META.map(({ id, icon }) => {
            const Icon = I[icon];
            return (
              <button
                key={id}
                type="button"
                className="row"
                data-page={id}
                data-active={id === page ? 'true' : undefined}
                aria-current={id === page ? 'page' : undefined}
                onClick={() => setPage(id)}
              >
                <span className="ico">
                  <Icon size={13} />
                </span>
                {t(pageLabelKey(id))}
              </button>
            );
          })}
        </nav>
        <div className="settings-main">
          <div className="settings-head">
            <div>
              <h2>{t(pageLabelKey(page))}</h2>
              <div className="desc">{t(pageDescKey(page))}</div>
            </div>
            <span className="grow" />
            <button type="button" className="close-btn" aria-label={t('settings.close')} onClick={p.onClose}>
              <I.x size={14} />
            </button>
          </div>
          <div className="settings-body">
            {/* Keyed by page: a page's drafts do not survive a switch. */}
            <div key={page}>
              <PageBody page={page} p={p} />
              {page === 'general' && (
                <>
                  <ApiKeySection settings={p.settings} onSave={p.onSave} onSaveApiKey={p.onSaveApiKey} />
                  <QQChannelSection
                    qq={p.qq}
                    configOpen={qqConfigOpen}
                    onOpenConfig={() => {
                      p.onLoadQQ();
                      setQqConfigOpen(true);
                    }}
                    onCloseConfig={() => setQqConfigOpen(false)}
                    onConnect={p.onConnectQQ}
                    onDisconnect={p.onDisconnectQQ}
                    onSave={(patch) => {
                      p.onSaveQQConfig(patch);
                      setQqConfigOpen(false);
                    }}
                    onSaveAndConnect={(patch) => {
                      p.onSaveQQConfig(patch);
                      p.onConnectQQ();
                      setQqConfigOpen(false);
                    }}
                    onOpenApplyLink={p.onOpenQQApplyLink}
                  />
                </>
              )}
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}
