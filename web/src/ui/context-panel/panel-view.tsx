// The context panel's drawing, memoised: it redraws when its data or its tab change.
import { memo, useState, type ReactElement } from 'react';
import { t, type TKey } from '../../i18n';
import type { MemoryDetail, MemoryEntryInfo, McpSpecInfo, SessionFile, Settings, UsageStats } from '../../App/types';
import { PanelErrorBoundary } from '../error-boundary';
import { FilesPage } from './files-page';
import { MemoryPage } from './memory-page';
import { MeterBlock } from './meter';
import { RulesPage } from './rules-page';
import { ToolsPage } from './tools-page';

export type ContextTab = 'files' | 'tools' | 'memory' | 'rules';

const TABS: readonly { id: ContextTab; label: TKey }[] = [
  { id: 'files', label: 'contextPanel.filesTab' },
  { id: 'tools', label: 'contextPanel.toolsTab' },
  { id: 'memory', label: 'contextPanel.memoryTab' },
  { id: 'rules', label: 'contextPanel.rulesTab' },
];

export interface ContextPanelProps {
  settings: Settings | null;
  usage: UsageStats;
  mcpSpecs: readonly McpSpecInfo[];
  mcpBridged: boolean;
  sessionFiles: readonly SessionFile[];
  memory: readonly MemoryEntryInfo[];
  memoryDetail: MemoryDetail | null;
  onReadMemory: (path: string) => void;
  /** Opens a file of the context; the path as shown ("/" separators, maybe relative). */
  onOpenFile: (path: string) => void;
}

export const ContextPanelView = memo(function ContextPanelView(props: ContextPanelProps): ReactElement {
  const [tab, setTab] = useState<ContextTab>('files');
  return (
    <aside className="ctx">
      <div className="ctx-tabs" role="tablist">
        {TABS.map(({ id, label }) => (
          <button
            key={id}
            type="button"
            role="tab"
            className="ctx-tab"
            aria-selected={tab === id}
            data-active={tab === id ? 'true' : undefined}
            onClick={() => setTab(id)}
          >
            {t(label)}
          </button>
        ))}
      </div>
      <div className="ctx-body">
        <MeterBlock usage={props.usage} />
        <PanelErrorBoundary key={tab} label={tab}>
          <ContextPage tab={tab} {...props} />
        </PanelErrorBoundary>
      </div>
    </aside>
  );
});

function ContextPage({ tab, ...p }: ContextPanelProps & { tab: ContextTab }): ReactElement {
  switch (tab) {
    case 'files':
      return <FilesPage sessionFiles={p.sessionFiles} onOpenFile={p.onOpenFile} />;
    case 'tools':
      return <ToolsPage mcpSpecs={p.mcpSpecs} mcpBridged={p.mcpBridged} />;
    case 'memory':
      return <MemoryPage memory={p.memory} memoryDetail={p.memoryDetail} onReadMemory={p.onReadMemory} />;
    case 'rules':
      return <RulesPage editMode={p.settings?.editMode} />;
  }
}
